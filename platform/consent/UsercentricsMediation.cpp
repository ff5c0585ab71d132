/*
 * Provides the one mediation object, whose template id is kept in ConsentSdkControl, so reset()
 * empties it. Only setting the id is recorded and can fail; a failing set leaves the former id in
 * place.
 */
#include "consent/UsercentricsMediation.h"

#include "consent/ConsentSdkControl.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

UsercentricsMediation& UsercentricsMediation::shared() {
    static NoDestructor<UsercentricsMediation> mediation;
    return *mediation;
}

void UsercentricsMediation::setFirebaseTemplateId(const std::string& templateId) {
    ConsentSdkControl::call("setFirebaseTemplateId", "setFirebaseTemplateId(" + templateId + ")");
    ConsentSdkControl::setMediationTemplateId(templateId);
}

std::string UsercentricsMediation::firebaseTemplateId() const {
    return ConsentSdkControl::mediationTemplateId();
}

}  // namespace VornPlatform
