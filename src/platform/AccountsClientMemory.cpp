#include "platform/AccountsClientMemory.h"

#include <utility>

namespace platform {

namespace {

// Takes the message by value and moves it into the error, so a literal or a temporary is not
// copied twice.
AccountsError Err(AccountsErrorKind kind, std::string message) { return AccountsError{kind, std::move(message)}; }

// Puts a slash between segments for the request log: {"users", "u1"} becomes "users/u1".
std::string Joined(const RecordPath& path) {
    std::string text;
    for (const std::string& segment : path) {
        if (!text.empty()) text += '/';
        text += segment;
    }
    return text;
}

// Matches users/ID/ReferDetail/ReferredMe for whichever ID, the one place in another player's
// record that Check lets a request change. Callers compare path[1] themselves.
bool IsReferredMe(const RecordPath& path) {
    return path.size() == 4 && path[0] == "users" && path[2] == "ReferDetail" && path[3] == "ReferredMe";
}

}  // namespace

AccountsClientMemory::AccountsClientMemory() {
    tree_ = engine::OrderedJson::object();
    // Reads of this branch need no session, and Check refuses to change it, so it has to be filled
    // in here.
    tree_["gamesettings"] = {{"GameVersion", "1.1"}};
}

// Hands the completion to the app's Post instead of calling it here. The task owns the completion
// and the result and holds no pointer to the client. The lambda is mutable because the result is
// moved out of its capture. With an empty completion the result is dropped, but what the request
// changed stays changed.
template <typename T>
void AccountsClientMemory::Deliver(Completion<T> done, AccountsResult<T> result) {
    if (!done) return;
    engine::App::Current().Post(
        [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

// Logs before asking the failure hook, so requests made to fail are in the log too. An entry is
// the operation alone, or with its path, as in "read users/u1". The hook sees both and lets the
// request go on by returning nullopt.
std::optional<AccountsError> AccountsClientMemory::Injected(const std::string& op, const RecordPath& path) {
    requests_.push_back(path.empty() ? op : op + " " + Joined(path));
    if (failure_) return failure_(op, path);
    return std::nullopt;
}

// Sets the live session and the stored sign-in together; Refresh later restores the first from the
// second.
AccountUser AccountsClientMemory::StartSession(const AccountUser& user) {
    current_ = user;
    persisted_ = user;
    return user;
}

void AccountsClientMemory::SignUp(std::string email, std::string password, std::string displayName,
                                  Completion<AccountUser> done) {
    // The checks run in a fixed order and the first that fails decides the error: with both e-mail
    // and password empty the answer is MISSING_EMAIL.
    if (auto failure = Injected("signup", {})) return Deliver(std::move(done), AccountsResult<AccountUser>(*failure));
    if (email.empty()) return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::MISSING_EMAIL, "no e-mail")));
    if (email.find('@') == std::string::npos) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::INVALID_EMAIL, "not an e-mail")));
    }
    if (password.empty()) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::MISSING_PASSWORD, "no password")));
    }
    // Counts bytes, not characters: seven are refused, eight pass.
    if (password.size() < 8) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::WEAK_PASSWORD, "too short")));
    }
    if (accounts_.count(email) != 0) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::EMAIL_EXISTS, "taken")));
    }
    // The counter moves only here, after the checks, so a refused sign-up uses up no id.
    AccountUser user{"user" + std::to_string(nextId_++), email, std::move(displayName), "password"};
    accounts_[email] = Account{std::move(password), user};
    Deliver(std::move(done), AccountsResult<AccountUser>(StartSession(user)));
}

void AccountsClientMemory::SignIn(std::string email, std::string password, Completion<AccountUser> done) {
    if (auto failure = Injected("signin", {})) return Deliver(std::move(done), AccountsResult<AccountUser>(*failure));
    auto it = accounts_.find(email);
    if (it == accounts_.end()) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::USER_NOT_FOUND, "no account")));
    }
    // A Google account is stored with an empty password, so the provider is compared too;
    // otherwise an empty password would open it.
    if (it->second.password != password || it->second.user.provider != "password") {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::WRONG_PASSWORD, "wrong password")));
    }
    Deliver(std::move(done), AccountsResult<AccountUser>(StartSession(it->second.user)));
}

void AccountsClientMemory::SignInWithGoogle(std::string idToken, Completion<AccountUser> done) {
    if (auto failure = Injected("google", {})) return Deliver(std::move(done), AccountsResult<AccountUser>(*failure));
    const auto first = idToken.find('|');
    const auto second = first == std::string::npos ? first : idToken.find('|', first + 1);
    if (second == std::string::npos) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::INVALID_CREDENTIAL, "bad token")));
    }
    const std::string subject = idToken.substr(0, first);
    const std::string email = idToken.substr(first + 1, second - first - 1);
    auto it = accounts_.find(email);
    if (it == accounts_.end()) {
        // The first sign-in creates the account, with the id "g7" for subject "7". Later ones
        // return the stored user, whatever name the token carries.
        it = accounts_.emplace(email, Account{"", AccountUser{"g" + subject, email, idToken.substr(second + 1), "google"}}).first;
    } else if (it->second.user.provider != "google") {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(
                                            AccountsErrorKind::ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL, "password account")));
    }
    Deliver(std::move(done), AccountsResult<AccountUser>(StartSession(it->second.user)));
}

void AccountsClientMemory::Refresh(Completion<AccountUser> done) {
    if (auto failure = Injected("refresh", {})) return Deliver(std::move(done), AccountsResult<AccountUser>(*failure));
    // Needs no e-mail or password: the copy kept by StartSession is enough, until SignOut clears
    // it.
    if (!persisted_) {
        return Deliver(std::move(done), AccountsResult<AccountUser>(Err(AccountsErrorKind::NOT_SIGNED_IN, "no stored sign-in")));
    }
    current_ = persisted_;
    Deliver(std::move(done), AccountsResult<AccountUser>(*current_));
}

void AccountsClientMemory::SignOut(Completion<AccountsDone> done) {
    if (auto failure = Injected("signout", {})) return Deliver(std::move(done), AccountsResult<AccountsDone>(*failure));
    // Both go, so a later Refresh answers NOT_SIGNED_IN. Accounts and records remain for the next
    // sign-in.
    current_.reset();
    persisted_.reset();
    Deliver(std::move(done), AccountsResult<AccountsDone>(AccountsDone{}));
}

void AccountsClientMemory::RoomAccessToken(bool, Completion<std::string> done) {
    Deliver(std::move(done), AccountsResult<std::string>(Err(AccountsErrorKind::NOT_SIGNED_IN, "no tokens in memory")));
}

// Only checks the e-mail and answers; the stored password does not change.
void AccountsClientMemory::SendPasswordReset(std::string email, Completion<AccountsDone> done) {
    if (auto failure = Injected("reset", {})) return Deliver(std::move(done), AccountsResult<AccountsDone>(*failure));
    if (email.empty()) return Deliver(std::move(done), AccountsResult<AccountsDone>(Err(AccountsErrorKind::MISSING_EMAIL, "no e-mail")));
    if (accounts_.count(email) == 0) {
        return Deliver(std::move(done), AccountsResult<AccountsDone>(Err(AccountsErrorKind::USER_NOT_FOUND, "no account")));
    }
    Deliver(std::move(done), AccountsResult<AccountsDone>(AccountsDone{}));
}

// Decides whether a record request may go on; nullopt means yes. When it passes for a path outside
// gamesettings, current_ is set, and CreateNode and IncrementNode rely on that when they
// dereference it.
std::optional<AccountsError> AccountsClientMemory::Check(const std::string& op, const RecordPath& path, bool write) {
    if (auto failure = Injected(op, path)) return failure;
    if (!IsValidRecordPath(path)) return Err(AccountsErrorKind::BAD_REQUEST, "bad path");
    if (path[0] == "gamesettings") {
        if (write) return Err(AccountsErrorKind::FORBIDDEN, "read-only");
        return std::nullopt;
    }
    if (!current_) return Err(AccountsErrorKind::UNAUTHORIZED, "no session");
    // Players have full use of their own record. In another's, only an increment of ReferredMe
    // passes here, and IncrementNode then checks the referral code. The bare "users" path falls
    // through to the refusal at the end.
    if (path[0] == "users" && path.size() >= 2) {
        if (path[1] == current_->userId) return std::nullopt;
        if (op == "increment" && IsReferredMe(path)) return std::nullopt;
        return Err(AccountsErrorKind::FORBIDDEN, "another player's record");
    }
    // A single code can be read or created by a signed-in player, but not overwritten, incremented
    // or taken.
    if (path[0] == "ReferralCodes" && path.size() == 2) {
        if (!write || op == "create") return std::nullopt;
    }
    return Err(AccountsErrorKind::FORBIDDEN, "not allowed");
}

// Returns a copy, so later changes to the tree do not reach it. A missing key, or a plain value in
// the middle of the path, gives null, so callers cannot tell an absent node from a stored null.
// The contains test matters because a const lookup must not be made with an absent key.
engine::OrderedJson AccountsClientMemory::Node(const RecordPath& path) const {
    const engine::OrderedJson* node = &tree_;
    for (const std::string& segment : path) {
        if (!node->is_object() || !node->contains(segment)) return nullptr;
        node = &(*node)[segment];
    }
    return *node;
}

namespace {

// Returns the node itself for writing, creating missing levels on the way. A value in the middle
// of the path that is not an object is replaced by an empty one, losing what it held. Use the
// reference before the tree changes again, since adding keys can move nodes.
engine::OrderedJson& Place(engine::OrderedJson& tree, const RecordPath& path) {
    engine::OrderedJson* node = &tree;
    for (const std::string& segment : path) {
        if (!node->is_object()) *node = engine::OrderedJson::object();
        node = &(*node)[segment];
    }
    return *node;
}

}  // namespace

void AccountsClientMemory::ReadNode(RecordPath path, Completion<engine::OrderedJson> done) {
    if (auto failure = Check("read", path, false)) return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(*failure));
    Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Node(path)));
}

void AccountsClientMemory::WriteNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) {
    if (auto failure = Check("write", path, true)) return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(*failure));
    // The owner's redemption counter is the service's: a whole-record write keeps it.
    if (path.size() == 2 && path[0] == "users" && value.is_object()) {
        const engine::OrderedJson stored = Node({"users", path[1], "ReferDetail", "ReferredMe"});
        // With 3 stored and 0 in the new record, 3 is kept. The merged value is both stored and
        // delivered, so the caller sees the kept counter.
        if (!stored.is_null()) value["ReferDetail"]["ReferredMe"] = stored;
    }
    Place(tree_, path) = value;
    Deliver(std::move(done), AccountsResult<engine::OrderedJson>(std::move(value)));
}

void AccountsClientMemory::WriteNodeJson(RecordPath path, std::string jsonText, Completion<engine::OrderedJson> done) {
    // Parses without exceptions, so bad text comes back as a discarded value. It is answered
    // before WriteNode runs, and so is not logged; good text is logged as a "write".
    engine::OrderedJson value = engine::OrderedJson::parse(jsonText, nullptr, false);
    if (value.is_discarded()) {
        return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::BAD_REQUEST, "not JSON")));
    }
    WriteNode(std::move(path), std::move(value), std::move(done));
}

void AccountsClientMemory::CreateNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) {
    if (auto failure = Check("create", path, true)) return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(*failure));
    // A stored null counts as free. This comes before the ownership rules, so a code already taken
    // answers CONFLICT whoever asks.
    if (!Node(path).is_null()) {
        return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::CONFLICT, "exists")));
    }
    if (path[0] == "ReferralCodes") {
        // The value of a referral code is its owner's id, and players may register only their own.
        if (value != engine::OrderedJson(current_->userId)) {
            return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::FORBIDDEN, "not yours")));
        }
        const engine::OrderedJson codes = Node({"ReferralCodes"});
        // One code per player: if "u1" already stands under code A, creating B for "u1" is
        // refused.
        for (auto it = codes.begin(); codes.is_object() && it != codes.end(); ++it) {
            if (*it == value) {
                return Deliver(std::move(done),
                               AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::FORBIDDEN, "owns a code")));
            }
        }
    }
    Place(tree_, path) = value;
    Deliver(std::move(done), AccountsResult<engine::OrderedJson>(std::move(value)));
}

void AccountsClientMemory::IncrementNode(RecordPath path, std::int64_t by, engine::OrderedJson fields,
                                         Completion<engine::OrderedJson> done) {
    if (auto failure = Check("increment", path, true)) return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(*failure));
    // Redeeming another player's code; an increment of one's own counter skips these rules.
    if (IsReferredMe(path) && path[1] != current_->userId) {
        // A missing or non-string code becomes empty text, which the next line treats as not
        // owned.
        const std::string code = fields.is_object() && fields.contains("code") && fields["code"].is_string()
                                     ? fields["code"].get<std::string>() : std::string();
        // The code must be registered to the player whose counter is being raised, and by exactly
        // one.
        const bool owns = !code.empty() && Node({"ReferralCodes", code}) == engine::OrderedJson(path[1]);
        if (by != 1 || !owns) {
            return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::FORBIDDEN, "not that code")));
        }
        // The insert both tests and records the redemption, so a second try by the same player
        // with the same code answers CONFLICT. It comes last so that a refused attempt does not
        // use the code up.
        if (!redeemed_.insert(current_->userId + "|" + code).second) {
            return Deliver(std::move(done), AccountsResult<engine::OrderedJson>(Err(AccountsErrorKind::CONFLICT, "redeemed")));
        }
    }
    engine::OrderedJson& node = Place(tree_, path);
    // A missing or non-integer node counts as 0, so the first increment by 1 stores 1.
    const std::int64_t now = node.is_number_integer() ? node.get<std::int64_t>() : 0;
    node = now + by;
    Deliver(std::move(done), AccountsResult<engine::OrderedJson>(engine::OrderedJson(node)));
}

void AccountsClientMemory::TakeNode(RecordPath path, Completion<std::int64_t> done) {
    if (auto failure = Check("take", path, true)) return Deliver(std::move(done), AccountsResult<std::int64_t>(*failure));
    engine::OrderedJson& node = Place(tree_, path);
    // The amount is read before the reset, so a second take in a row gives 0. A missing node also
    // gives 0 and is left in the tree as 0.
    const std::int64_t taken = node.is_number_integer() ? node.get<std::int64_t>() : 0;
    node = 0;
    Deliver(std::move(done), AccountsResult<std::int64_t>(taken));
}

}  // namespace platform
