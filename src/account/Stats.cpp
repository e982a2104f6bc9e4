/*
 * Writes the play statistics into a JSON object and reads them back by the same literal names, so
 * a new statistic needs a line in both methods.
 */
#include "account/Stats.h"

namespace account {

engine::OrderedJson Stats::ToJsonValue() const {
    engine::OrderedJson json = engine::OrderedJson::object();
    json["roundsPlayed"] = roundsPlayed;
    json["roundsWon"] = roundsWon;
    json["bestWinningHand"] = bestWinningHand;
    json["highestBetPlayed"] = highestBetPlayed;
    json["biggestPotWon"] = biggestPotWon;
    json["timePlayed_minutes"] = timePlayed_minutes;
    return json;
}

// User::FromJsonValue calls this with a reader placed on the nested "stats" object.
void Stats::ReadFields(net::JsonFieldReader& reader) {
    reader.Read("roundsPlayed", roundsPlayed);
    reader.Read("roundsWon", roundsWon);
    reader.Read("bestWinningHand", bestWinningHand);
    reader.Read("highestBetPlayed", highestBetPlayed);
    reader.Read("biggestPotWon", biggestPotWon);
    reader.Read("timePlayed_minutes", timePlayed_minutes);
}

}  // namespace account
