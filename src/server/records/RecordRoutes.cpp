#include "server/records/RecordRoutes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "account/ChipText.h"
#include "engine/Log.h"
#include "net/JsonFieldReader.h"
#include "server/records/RecordBodies.h"
#include "server/records/RecordRules.h"

namespace server::records {
namespace {

constexpr std::string_view LOG = "records";
// Used both to register the routes and to cut the target, so "/db/users/7" leaves "users/7" to
// decode.
constexpr std::string_view PREFIX = "/db/";

// The error kinds of the record API and their statuses.
enum class Kind { UNAUTHORIZED, FORBIDDEN, CONFLICT, BAD_REQUEST, UNAVAILABLE, INTERNAL };

// A verdict kept as data: an update function may run again, so it stores one of these and the
// completion sends it once.
struct Refusal {
    Kind kind = Kind::INTERNAL;
    std::string message;
};

HttpResponse JsonAnswer(int status, const Json& body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = net::DumpCompact(body);
    // Records change at any time and depend on who asks, so no cache may keep an answer.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

HttpResponse ErrorAnswer(const Refusal& refusal) {
    // Indexed by the value of Kind, so the rows must stay in the enum's order: CONFLICT is 2 and
    // picks the third row, 409. A new kind needs its row at the same position.
    static constexpr struct {
        const char* name;
        int status;
    } KINDS[] = {{"UNAUTHORIZED", 401}, {"FORBIDDEN", 403},   {"CONFLICT", 409},
                 {"BAD_REQUEST", 400},  {"UNAVAILABLE", 503}, {"INTERNAL", 500}};
    const auto& kind = KINDS[static_cast<int>(refusal.kind)];
    Json body = Json::object();
    body["error"] = kind.name;
    body["message"] = refusal.message;
    return JsonAnswer(kind.status, body);
}

// The value of a node inside a user document, as the client sees it.
Json VisibleNode(const std::optional<Json>& document, const std::vector<std::string>& segments) {
    // The 2 stands for the segments that name the document itself, "users" and the id; those after
    // it lead to the node inside.
    const auto node = WithoutPrivate(storage::detail::NodeIn(document, segments, 2));
    // A node that is absent, or holds nothing but the server's members, shows as JSON null.
    return node ? *node : Json();
}

// Joins the first `count` segments, or all of them when there are fewer: {"users","7","Name"} with
// 2 gives "users/7".
std::string JoinPath(const std::vector<std::string>& segments, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count && i < segments.size(); ++i) {
        if (i) path += '/';
        path += segments[i];
    }
    return path;
}

// A whole-number node's value; unsigned JSON numbers above INT64_MAX are not whole numbers here.
std::optional<std::int64_t> WholeNumber(const Json& value) {
    // The unsigned case comes first because is_number_integer is true for unsigned numbers too,
    // and would convert a large one without a range check.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> CheckedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Signed overflow is undefined behaviour in C++, so the builtin detects it: INT64_MAX plus 1
    // gives nullopt.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// One request in flight: what it asks, who asks, and where its answer goes.
struct Call {
    std::shared_ptr<RecordApi::Counters> counters;
    storage::RecordStore* store = nullptr;
    RecordOp op = RecordOp::READ;
    std::vector<std::string> segments;
    std::string path;
    std::optional<std::string> caller;
    Json body;
    // The chips a whole-record write was worked out from ("chipsBase"), when it says.
    std::optional<float> chipsBase;
    HttpReply reply;

    void Answer(const Json& value) {
        // Counted by op and only on success, so a take that found nothing still counts as a write.
        if (op == RecordOp::READ) {
            ++counters->reads;
        } else {
            ++counters->writes;
        }
        reply(JsonAnswer(200, value));
    }
    // Needs only `counters` and `reply` to be set, so Handle can refuse a request before its path
    // and op are known. Store failures are counted in StoreFailed, not here.
    void Refuse(Kind kind, std::string message) {
        switch (kind) {
            case Kind::UNAUTHORIZED:
            case Kind::FORBIDDEN:
                ++counters->refused;
                break;
            case Kind::CONFLICT:
                ++counters->conflicts;
                break;
            case Kind::BAD_REQUEST:
                ++counters->badRequests;
                break;
            case Kind::UNAVAILABLE:
            case Kind::INTERNAL:
                break;
        }
        reply(ErrorAnswer(Refusal{kind, std::move(message)}));
    }
    // The store failed: the client is told it is unavailable, the log says what happened.
    void StoreFailed(const std::string& what, const std::string& error) {
        // Counted here because Refuse raises no counter for UNAVAILABLE.
        ++counters->storeErrors;
        engine::Log::Error(LOG, what + " " + path + " failed in the store: " + error);
        Refuse(Kind::UNAVAILABLE, "the record store cannot be reached");
    }
};

using CallPtr = std::shared_ptr<Call>;

const char* OpName(RecordOp op) {
    switch (op) {
        case RecordOp::READ:
            return "read";
        case RecordOp::WRITE:
            return "write";
        case RecordOp::CREATE:
            return "create";
        case RecordOp::INCREMENT:
            return "increment";
        case RecordOp::TAKE:
            return "take";
    }
    return "?";
}

void Read(const CallPtr& call) {
    call->store->Read(call->path, [call](engine::Result<std::optional<Json>> result) {
        // An error means the store failed; a record that does not exist is a successful result
        // without a value, answered with 200 and null.
        if (!result) return call->StoreFailed("read", result.error());
        const auto visible = WithoutPrivate(*result);
        call->Answer(visible ? *visible : Json());
    });
}

// What one run of a user document's update decided; reset at the start of every run, since the
// store may run an update more than once.
struct EditState {
    std::optional<Refusal> refusal;
    std::int64_t taken = 0;
};

// A write by the owner anywhere in its own record, as one atomic update of the whole document,
// so the document is checked as a user record after the change and the server's members and
// counter are kept whatever the client sends.
void EditOwnRecord(const CallPtr& call) {
    auto state = std::make_shared<EditState>();
    const std::string document = JoinPath(call->segments, 2);
    auto update = [call, state](const std::optional<Json>& current) -> std::optional<Json> {
        *state = EditState{};
        auto refuse = [&](Kind kind, std::string message) {
            state->refusal = Refusal{kind, std::move(message)};
            return std::nullopt;
        };
        if (current && !current->is_object()) return refuse(Kind::INTERNAL, "the stored record is not an object");
        const auto node = storage::detail::NodeIn(current, call->segments, 2);
        std::optional<Json> next;
        switch (call->op) {
            case RecordOp::WRITE:
                next = call->body;
                break;
            case RecordOp::CREATE:
                // The server's own members (a referral claim) do not make a record the player has.
                if (!VisibleNode(current, call->segments).is_null()) return refuse(Kind::CONFLICT, "the node exists");
                next = call->body;
                break;
            case RecordOp::INCREMENT: {
                const auto by = ReadIncrementBody(call->body);
                if (!by) return refuse(Kind::BAD_REQUEST, by.error());
                const auto now = node ? WholeNumber(*node) : std::optional<std::int64_t>(0);
                if (!now) return refuse(Kind::BAD_REQUEST, "the node holds something other than a whole number");
                const auto sum = CheckedSum(*now, by->by);
                if (!sum) return refuse(Kind::BAD_REQUEST, "the increment overflows");
                next = Json(*sum);
                break;
            }
            case RecordOp::TAKE: {
                if (!node) return std::nullopt;  // nothing there: 0 taken, nothing written
                const auto now = WholeNumber(*node);
                if (!now) return refuse(Kind::BAD_REQUEST, "the node holds something other than a whole number");
                state->taken = *now;
                next = Json(0);
                break;
            }
            case RecordOp::READ:
                return std::nullopt;
        }
        auto edited = storage::detail::WithNode(current, call->segments, 2, std::move(next));
        if (!edited) return refuse(Kind::BAD_REQUEST, edited.error());
        std::optional<Json> after = std::move(*edited);
        if (current) {
            if (!after) after = Json::object();
            KeepPrivate(*current, *after);
            if (after->empty()) after.reset();
        }
        if (call->op != RecordOp::TAKE) KeepReferralCount(current, after);
        // A save that says what its chips were worked from changes them by its own change alone,
        // also while chips are at a table (a reward earned there); without it, a save cannot
        // know what the table took, so it changes no chips then.
        if (call->chipsBase) {
            RebaseChips(current, after, *call->chipsBase);
        } else {
            KeepChipsAtTable(current, after);
        }
        if (after) {
            if (auto checked = CheckUserDocument(*after); !checked) return refuse(Kind::BAD_REQUEST, checked.error());
        }
        return after ? std::move(*after) : Json();
    };
    call->store->Update(document, std::move(update), [call, state](engine::Result<std::optional<Json>> result) {
        if (!result) return call->StoreFailed(OpName(call->op), result.error());
        if (state->refusal) return call->Refuse(state->refusal->kind, state->refusal->message);
        if (call->op == RecordOp::TAKE) {
            Json taken = Json::object();
            taken["taken"] = state->taken;
            return call->Answer(taken);
        }
        call->Answer(VisibleNode(*result, call->segments));
    });
}

// The outcome of the update's last run: a refusal, or the counter's new value for the answer.
struct RedeemState {
    std::optional<Refusal> refusal;
    std::int64_t count = 0;
};

// A friend redeems the owner's code: the code is looked up first (codes never change owner),
// then one atomic update of the owner's document records the redeemer and raises the counter
// by exactly one, or refuses a second redemption.
void Redeem(const CallPtr& call) {
    const auto body = ReadIncrementBody(call->body);
    if (!body) return call->Refuse(Kind::FORBIDDEN, "a redemption's body is {\"by\": 1, \"code\": C}");
    if (body->by != 1 || !body->code) return call->Refuse(Kind::FORBIDDEN, "a redemption adds exactly 1 with a code");
    const std::string code = *body->code;
    // The code must be a single path segment. One such as "a/b" would give three segments and make
    // the lookup below read some other place in the tree.
    const auto codePath = storage::SplitPath("ReferralCodes/" + code);
    if (!codePath || codePath->size() != 2 || IsPrivateName(code)) {
        return call->Refuse(Kind::FORBIDDEN, "not a referral code");
    }
    // The second segment is the player whose counter goes up, not the caller who redeems.
    const std::string owner = call->segments[1];
    call->store->Read("ReferralCodes/" + code, [call, code, owner](engine::Result<std::optional<Json>> found) {
        if (!found) return call->StoreFailed("redeem", found.error());
        // An unknown code and another player's code get the same answer, so the caller does not
        // learn which it was.
        if (!*found || !(*found)->is_string() || (*found)->get<std::string>() != owner) {
            return call->Refuse(Kind::FORBIDDEN, "the code is not this player's");
        }
        auto state = std::make_shared<RedeemState>();
        auto update = [call, state, code](const std::optional<Json>& current) -> std::optional<Json> {
            *state = RedeemState{};
            auto fail = [&](Kind kind, std::string message) {
                state->refusal = Refusal{kind, std::move(message)};
                return std::nullopt;
            };
            // An owner without a stored document starts from an empty one.
            Json document = current ? *current : Json::object();
            if (!document.is_object()) return fail(Kind::INTERNAL, "the stored record is not an object");
            Json& redeemed = document["_redeemedBy"];
            if (redeemed.is_null()) redeemed = Json::object();
            if (!redeemed.is_object()) return fail(Kind::INTERNAL, "the stored redemptions are not an object");
            Json& byCode = redeemed[code];
            if (byCode.is_null()) byCode = Json::array();
            if (!byCode.is_array()) return fail(Kind::INTERNAL, "the stored redemptions are not a list");
            // Redeemers are listed per code by user id, so a repeated request ends in a conflict
            // and does not raise the counter.
            if (std::find(byCode.begin(), byCode.end(), Json(*call->caller)) != byCode.end()) {
                return fail(Kind::CONFLICT, "this player has redeemed the code before");
            }
            Json& detail = document["ReferDetail"];
            if (detail.is_null()) detail = Json::object();
            if (!detail.is_object()) return fail(Kind::INTERNAL, "the stored ReferDetail is not an object");
            Json& counter = detail["ReferredMe"];
            const auto now = counter.is_null() ? std::optional<std::int64_t>(0) : WholeNumber(counter);
            if (!now) return fail(Kind::INTERNAL, "the stored counter is not a whole number");
            // The counter stays within 32 bits: 2147483646 can still rise to 2147483647, and the
            // next redemption is refused.
            if (*now >= std::numeric_limits<std::int32_t>::max()) return fail(Kind::CONFLICT, "the counter is full");
            state->count = *now + 1;
            counter = state->count;
            byCode.push_back(*call->caller);
            return document;
        };
        call->store->Update("users/" + owner, std::move(update),
                            [call, state](engine::Result<std::optional<Json>> result) {
                                if (!result) return call->StoreFailed("redeem", result.error());
                                if (state->refusal) {
                                    return call->Refuse(state->refusal->kind, state->refusal->message);
                                }
                                // Answer also counts this as a write, so a redemption shows up in
                                // both metrics.
                                ++call->counters->redemptions;
                                call->Answer(Json(state->count));
                            });
    });
}

// The caller's claim on a code lives in its own document ("_referralCode"), so that a player
// owns one code: the claim is made first (atomically, against the claim seen before), then the
// code is created; a code someone else holds undoes the claim. A claim left behind by a crash
// between the two steps names a code that is not the caller's, and is replaced.
void ClaimCode(const CallPtr& call) {
    const std::string& caller = *call->caller;
    if (!call->body.is_string() || call->body.get<std::string>() != caller) {
        return call->Refuse(Kind::FORBIDDEN, "a referral code holds its creator's own user id");
    }
    // An id containing a slash would split into more segments, and the claim path built below
    // would then lie outside the caller's own document.
    const auto own = storage::SplitPath("users/" + caller);
    if (!own || own->size() != 2) return call->Refuse(Kind::FORBIDDEN, "a user id that cannot own a code");
    const std::string code = call->segments[1];
    // The leading '_' makes the claim a server member: hidden from clients by WithoutPrivate and
    // carried through the owner's edits by KeepPrivate.
    const std::string claimPath = "users/" + caller + "/_referralCode";
    auto store = call->store;

    // Step 3: create the code; a code that is someone else's undoes the claim.
    auto create = [call, code, claimPath, store]() {
        // Assigned on every run of the update, so the completion sees what the last run decided.
        auto created = std::make_shared<bool>(false);
        store->Update(
            call->path,
            [call, created](const std::optional<Json>& current) -> std::optional<Json> {
                *created = !current;
                // An existing code is never overwritten, whoever holds it.
                if (current) return std::nullopt;
                return Json(*call->caller);
            },
            [call, created, code, claimPath, store](engine::Result<std::optional<Json>> result) {
                if (!result) return call->StoreFailed("create", result.error());
                if (*created) return call->Answer(Json(*call->caller));
                // When the code already belongs to the caller, the claim is right and stays; the
                // request is still a conflict, since nothing was created.
                const bool ours = *result && (*result)->is_string() && (*result)->get<std::string>() == *call->caller;
                if (ours) return call->Refuse(Kind::CONFLICT, "the code exists");
                store->Update(
                    claimPath,
                    [code](const std::optional<Json>& current) -> std::optional<Json> {
                        // The claim is removed only while it still names this code, so one that
                        // has since changed to another code survives.
                        if (current && current->is_string() && current->get<std::string>() == code) return Json();
                        return std::nullopt;
                    },
                    [call](engine::Result<std::optional<Json>> undone) {
                        if (!undone) return call->StoreFailed("create", undone.error());
                        call->Refuse(Kind::CONFLICT, "the code exists");
                    });
            });
    };

    // Step 2: claim the code against the claim read in step 1.
    auto claim = [call, code, claimPath, store, create](std::optional<Json> seen) {
        store->Update(
            claimPath,
            [code, seen](const std::optional<Json>& current) -> std::optional<Json> {
                // The claim is already in place, perhaps from an earlier attempt that stopped
                // halfway, so nothing is written and the creation goes ahead.
                if (current && current->is_string() && current->get<std::string>() == code) return std::nullopt;
                // Somebody changed the claim after it was read. If two requests both saw no claim
                // and "A" is written first, the run for "B" finds "A", leaves it alone and is
                // refused below.
                if (current != seen) return std::nullopt;
                return Json(code);
            },
            [call, code, create](engine::Result<std::optional<Json>> result) {
                if (!result) return call->StoreFailed("create", result.error());
                // The verdict comes from the stored claim itself: if it names this code, the
                // caller may create it, whichever request wrote it.
                if (!*result || !(*result)->is_string() || (*result)->get<std::string>() != code) {
                    return call->Refuse(Kind::FORBIDDEN, "the caller owns another referral code");
                }
                create();
            });
    };

    // Step 1: the claim there is now, and whether it names a code the caller really holds.
    store->Read(claimPath, [call, code, store, claim](engine::Result<std::optional<Json>> prior) {
        if (!prior) return call->StoreFailed("create", prior.error());
        std::optional<Json> seen = *prior;
        // With no claim, one that is not text, or one that already names this code, there is no
        // other code to look up.
        if (!seen || !seen->is_string() || seen->get<std::string>() == code) return claim(seen);
        const auto held = storage::SplitPath("ReferralCodes/" + seen->get<std::string>());
        // A claim that does not form a single-segment code path cannot name a code the caller
        // holds, so it may be replaced.
        if (!held || held->size() != 2) return claim(seen);
        store->Read("ReferralCodes/" + seen->get<std::string>(),
                    [call, seen, claim](engine::Result<std::optional<Json>> owner) {
                        if (!owner) return call->StoreFailed("create", owner.error());
                        // The old claim blocks a new one only if that code really holds the
                        // caller's id; a missing code or another holder makes the claim stale.
                        if (*owner && (*owner)->is_string() && (*owner)->get<std::string>() == *call->caller) {
                            return call->Refuse(Kind::FORBIDDEN, "the caller owns another referral code");
                        }
                        claim(seen);
                    });
    });
}

// The op a request names: GET reads, PUT writes, POST says which in "op".
engine::Result<RecordOp> RequestOp(const HttpRequest& request) {
    auto op = QueryValue(request.query, "op");
    // A query that cannot be read is an error, which differs from a query without an "op"; that
    // one gives an empty optional.
    if (!op) return engine::Error{op.error()};
    if (request.method == "GET" || request.method == "PUT") {
        // An op on GET or PUT is refused instead of ignored, so a mistaken request does not
        // silently read or overwrite.
        if (*op) return engine::Fail("\"op\" is for POST");
        return request.method == "GET" ? RecordOp::READ : RecordOp::WRITE;
    }
    if (request.method != "POST") return engine::Fail("the method is not GET, PUT or POST");
    if (!*op) return engine::Fail("a POST names its op: create, increment or take");
    // The first star unwraps the Result, the second the optional; both were checked above.
    if (**op == "create") return RecordOp::CREATE;
    if (**op == "increment") return RecordOp::INCREMENT;
    if (**op == "take") return RecordOp::TAKE;
    return engine::Fail("an unknown op");
}

}  // namespace

// The store is kept by reference and must outlive this object.
RecordApi::RecordApi(storage::RecordStore& store, AccessCheck check)
    : store_(store), check_(std::move(check)), counters_(std::make_shared<Counters>()) {}

RecordMetrics RecordApi::Metrics() const {
    // The counters are read one after another, so a request that ends meanwhile may show in one
    // figure and not in another.
    RecordMetrics metrics;
    metrics.reads = counters_->reads;
    metrics.writes = counters_->writes;
    metrics.redemptions = counters_->redemptions;
    metrics.refused = counters_->refused;
    metrics.conflicts = counters_->conflicts;
    metrics.badRequests = counters_->badRequests;
    metrics.storeErrors = counters_->storeErrors;
    return metrics;
}

void RecordApi::Handle(const HttpRequest& request, HttpReply reply) {
    auto call = std::make_shared<Call>();
    call->counters = counters_;
    call->store = &store_;
    call->reply = std::move(reply);

    const std::string_view target = request.path;
    if (!target.starts_with(PREFIX)) return call->Refuse(Kind::BAD_REQUEST, "not a record path");
    auto segments = DecodeRecordPath(target.substr(PREFIX.size()));
    if (!segments) return call->Refuse(Kind::BAD_REQUEST, segments.error());
    auto op = RequestOp(request);
    if (!op) return call->Refuse(Kind::BAD_REQUEST, op.error());
    call->segments = std::move(*segments);
    call->path = JoinPath(call->segments, call->segments.size());
    call->op = *op;
    auto chipsBase = QueryValue(request.query, "chipsBase");
    if (!chipsBase) return call->Refuse(Kind::BAD_REQUEST, chipsBase.error());
    if (*chipsBase) {
        if (call->op != RecordOp::WRITE || call->segments.size() != 2 || call->segments[0] != "users") {
            return call->Refuse(Kind::BAD_REQUEST, "\"chipsBase\" goes with the write of a whole user record");
        }
        const auto base = account::ParseChipText(**chipsBase);
        if (!base || !std::isfinite(*base) || *base < 0) {
            return call->Refuse(Kind::BAD_REQUEST, "\"chipsBase\" is not chips");
        }
        call->chipsBase = *base;
    }

    // A token that is there but refused makes the caller a guest, who may still read the
    // game settings; anything that needs a signed-in player then says UNAUTHORIZED.
    if (const auto header = request.headers.find("authorization"); header != request.headers.end()) {
        constexpr std::string_view BEARER = "bearer ";
        const std::string_view value = header->second;
        const auto scheme = [&] {
            std::string lower(value.substr(0, BEARER.size()));
            for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return lower;
        };
        if (value.size() > BEARER.size() && scheme() == BEARER) {
            auto user = check_(value.substr(BEARER.size()));
            if (user) call->caller = std::move(*user);
        }
    }

    const auto access = Decide(call->op, call->segments, call->caller);
    if (access == Access::UNAUTHORIZED) return call->Refuse(Kind::UNAUTHORIZED, "a valid access token is needed");
    if (access == Access::FORBIDDEN) return call->Refuse(Kind::FORBIDDEN, "the access rules refuse this request");

    if (call->op != RecordOp::READ && call->op != RecordOp::TAKE) {
        auto body = ReadJsonBody(request.body);
        if (!body) return call->Refuse(Kind::BAD_REQUEST, body.error());
        if (HoldsPrivateName(*body)) return call->Refuse(Kind::FORBIDDEN, "names starting with '_' are the server's");
        call->body = std::move(*body);
    }

    switch (access) {
        case Access::REDEEM:
            return Redeem(call);
        case Access::CLAIM_CODE:
            return ClaimCode(call);
        case Access::ALLOWED:
            break;
        case Access::UNAUTHORIZED:
        case Access::FORBIDDEN:
            return;
    }
    if (call->op == RecordOp::READ) return Read(call);
    // The rules allow writes only in the caller's own record.
    if (call->segments[0] != "users") return call->Refuse(Kind::FORBIDDEN, "the access rules refuse this request");
    if (call->segments.size() == 2 && (call->op == RecordOp::WRITE || call->op == RecordOp::CREATE) &&
        !call->body.is_object()) {
        return call->Refuse(Kind::BAD_REQUEST, "a user record is a JSON object");
    }
    EditOwnRecord(call);
}

// Must be called before the network server starts, as its routes require. The handlers share
// ownership of the API object, which lives as long as they do; the caller gets it back to read the
// metrics.
std::shared_ptr<RecordApi> AddRecordRoutes(NetworkServer& network, storage::RecordStore& store, AccessCheck check) {
    auto api = std::make_shared<RecordApi>(store, std::move(check));
    for (const char* method : {"GET", "PUT", "POST"}) {
        network.RoutePrefixAsync(method, std::string(PREFIX),
                                 [api](const HttpRequest& request, HttpReply reply) { api->Handle(request, std::move(reply)); });
    }
    return api;
}

engine::Status EnsureGameSettings(storage::RecordStore& store) {
    Json settings = Json::object();
    settings["GameVersion"] = std::string(GAME_VERSION);
    const auto created = store.UpdateNow("gamesettings", [settings](const std::optional<Json>& current) -> std::optional<Json> {
        // Settings that are already stored stay as they are, so a start with another GAME_VERSION
        // does not replace them.
        if (current) return std::nullopt;
        return settings;
    });
    if (!created) return engine::Fail("cannot write the game settings: " + created.error());
    return engine::Ok{};
}

}  // namespace server::records
