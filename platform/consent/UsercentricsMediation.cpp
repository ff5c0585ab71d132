#include "consent/UsercentricsMediation.h"

#include "consent/ConsentSdkControl.h"

namespace VornPlatform {

UsercentricsMediation& UsercentricsMediation::shared() {
    static UsercentricsMediation mediation;
    return mediation;
}

void UsercentricsMediation::setFirebaseTemplateId(const std::string& templateId) {
    ConsentSdkControl::call("setFirebaseTemplateId", "setFirebaseTemplateId(" + templateId + ")");
    ConsentSdkControl::setMediationTemplateId(templateId);
}

std::string UsercentricsMediation::firebaseTemplateId() const {
    return ConsentSdkControl::mediationTemplateId();
}

}  // namespace VornPlatform
