// Feeds arbitrary bytes to every reader of the /auth/* bodies (JSON members, the reset form,
// the reset page's query) and to the checks run on what they read, and to the Google keys
// reader. Whatever they accept must keep its promises: a normalised address reads back as
// itself and holds no line break (it becomes a mail header), form values are UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/accounts/AuthBodies.h"
#include "server/accounts/GoogleIdToken.h"

namespace {

void CheckAddress(std::string_view email) {
    const auto normal = server::accounts::NormaliseEmail(email);
    if (!normal) {
        if (normal.error().kind != "MISSING_EMAIL" && normal.error().kind != "INVALID_EMAIL") std::abort();
        return;
    }
    if (normal->find_first_of("\r\n") != std::string::npos || !server::accounts::IsUtf8(*normal)) std::abort();
    const auto again = server::accounts::NormaliseEmail(*normal);
    if (!again || *again != *normal) std::abort();
}

void CheckPassword(std::string_view password) {
    const auto refused = server::accounts::CheckNewPassword(password);
    if (!refused && server::accounts::CountCharacters(password) < server::accounts::MIN_PASSWORD_CHARACTERS) std::abort();
    (void)server::accounts::CheckOfferedPassword(password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto body = server::accounts::ReadCredentialsBody(input)) {
        CheckAddress(body->email);
        CheckPassword(body->password);
        (void)server::accounts::CheckDisplayName(body->displayName);
    } else if (body.error().kind != "BAD_REQUEST") {
        std::abort();
    }
    for (const char* member : {"refreshToken", "idToken", "email"}) {
        if (const auto value = server::accounts::ReadStringMember(input, member)) {
            (void)server::accounts::LooksLikeToken(*value);
        }
    }

    if (const auto fields = server::accounts::ReadFormFields(input)) {
        for (const auto& [name, value] : *fields) {
            if (!server::accounts::IsUtf8(name) || !server::accounts::IsUtf8(value)) std::abort();
        }
    }
    if (const auto form = server::accounts::ReadResetForm(input)) {
        CheckPassword(form->password);
        (void)server::accounts::LooksLikeToken(form->token);
    }
    CheckAddress(input);

    if (const auto keys = server::accounts::GoogleKeys::FromJwks(input)) {
        // A token no key signed is refused whatever the keys.
        if (server::accounts::VerifyGoogleIdToken(*keys, "e30.e30.", "client", 0)) std::abort();
    }
    return 0;
}
