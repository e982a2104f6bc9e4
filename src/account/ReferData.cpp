/*
 * Turns the referral part of the user record into a JSON object and reads it back; both directions
 * spell the same literal member names, so they change together.
 */
#include "account/ReferData.h"

namespace account {

engine::OrderedJson ReferData::ToJsonValue() const {
    engine::OrderedJson json = engine::OrderedJson::object();
    json["MyReferralCode"] = MyReferralCode;
    json["ReferredMe"] = ReferredMe;
    json["List_UsedRefCodes"] = List_UsedRefCodes;
    return json;
}

void ReferData::ReadFields(net::JsonFieldReader& reader) {
    reader.Read("MyReferralCode", MyReferralCode);
    reader.Read("ReferredMe", ReferredMe);
    reader.Read("List_UsedRefCodes", List_UsedRefCodes);
}

}  // namespace account
