/*
 * Compile-time text and number constants, grouped by nested struct, with no state or behaviour.
 * The Apple sign-in flow uses two of them together: TYPE_LOGIN is the first argument of the core
 * provider's processAppleUserData(), while APPLE_TYPE_LOGIN is the first value of the record
 * passed along with it.
 */
#pragma once

#include "PlovaExport.h"

namespace PlovaCode {

// The sign-in provider layer's public constants: the record types, the Graph API request of the
// Facebook profile, the profile's fields and some permission names.
struct PLOVA_CODE_API AuthConstants {
    static constexpr const char* TYPE = "type";
    static constexpr const char* TYPE_LOGIN = "login";
    static constexpr const char* TYPE_LOGOUT = "logout";
    static constexpr const char* SUCCESS = "success";
    // The text is just "permissions", shorter than the constant's name suggests.
    static constexpr const char* GRANTED_PERMISSIONS = "permissions";
    static constexpr const char* APPLE_TYPE = "apple";
    static constexpr const char* APPLE_TYPE_LOGIN = "apple_login";
    static constexpr const char* APPLE_TYPE_LOGOUT = "apple_logout";

    struct FBAPI {
        static constexpr int userInfoApiId = 8;
        static constexpr const char* graphPathMe = "/me";
        static constexpr const char* methodGet = "GET";
        static constexpr const char* methodPost = "POST";
    };

    struct UserFields {
        static constexpr const char* id = "id";
        static constexpr const char* name = "name";
        static constexpr const char* email = "email";
        static constexpr const char* gender = "gender";
        static constexpr const char* tokenForBusiness = "token_for_business";
        // Repeats the five names above, joined by commas without spaces; nothing derives it from
        // them, so a field added or renamed there must be changed here too.
        static constexpr const char* allUserFields = "id,name,email,gender,token_for_business";
    };

    struct Permissions {
        static constexpr const char* publishActions = "publish_actions";
        static constexpr const char* publicProfile = "public_profile";
        static constexpr const char* userFriends = "user_friends";
        static constexpr const char* userPhotos = "user_photos";
    };
};

}  // namespace PlovaCode
