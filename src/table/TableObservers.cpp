#include <algorithm>

#include "table/GameManager.h"

namespace table {

void TableObservers::Add(TableObserver& observer) {
    // Adding an observer twice keeps one entry; otherwise it would get each report twice.
    if (std::find(list_.begin(), list_.end(), &observer) == list_.end()) list_.push_back(&observer);
}

void TableObservers::Remove(TableObserver& observer) {
    std::erase(list_, &observer);
}

// A copy of the list is walked, so that an observer may add or remove observers while it is
// being reported to.
template <typename Report>
void TableObservers::Each(const Report& report) const {
    // An observer removed during the walk still gets this report, so it must stay alive until the
    // walk ends.
    const std::vector<TableObserver*> observers = list_;
    for (TableObserver* observer : observers) report(*observer);
}

void TableObservers::OnHandStart() {
    Each([](TableObserver& o) { o.OnHandStart(); });
}
void TableObservers::OnDeal() {
    Each([](TableObserver& o) { o.OnDeal(); });
}
void TableObservers::OnMove(int seatIndex, MoveType type, float amount, float paid) {
    Each([&](TableObserver& o) { o.OnMove(seatIndex, type, amount, paid); });
}
void TableObservers::OnPotTransfer(int seatIndex, float amount) {
    Each([&](TableObserver& o) { o.OnPotTransfer(seatIndex, amount); });
}
void TableObservers::OnBetReturned(int seatIndex, float amount) {
    Each([&](TableObserver& o) { o.OnBetReturned(seatIndex, amount); });
}
void TableObservers::OnHandSettled(float removed) {
    Each([&](TableObserver& o) { o.OnHandSettled(removed); });
}

void TableObservers::OnDeckCommitted(const std::string& commitment) {
    Each([&](TableObserver& o) { o.OnDeckCommitted(commitment); });
}

void TableObservers::OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed,
                                   const std::string& salt) {
    Each([&](TableObserver& o) { o.OnDeckChecked(check, revealed, salt); });
}

void TableObservers::OnHandStartedOver() {
    Each([](TableObserver& o) { o.OnHandStartedOver(); });
}

}  // namespace table
