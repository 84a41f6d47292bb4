/*
 * Turns actions and streets into the short debug texts that engine messages quote, and lets
 * streams print them through the same texts.
 */
#include "quillet/src/action.hpp"

#include <ostream>

#include "quillet/src/invariant.hpp"

namespace quillet {

std::string to_string(Action action) {
    switch (action.kind()) {
        case ActionKind::None:
            return "None";
        case ActionKind::Fold:
            return "Fold";
        case ActionKind::Check:
            return "Check";
        case ActionKind::Call:
            return "Call";
        case ActionKind::Bet:
            // The amount is the street total after acting, not the added chips, so a raise from 30
            // to 90 prints Raise(90).
            return "Bet(" + std::to_string(action.amount()) + ")";
        case ActionKind::Raise:
            return "Raise(" + std::to_string(action.amount()) + ")";
        case ActionKind::AllIn:
            return "AllIn(" + std::to_string(action.amount()) + ")";
        case ActionKind::Chance:
            // The card prints as its number; action tree chance actions carry 0.
            return "Chance(" + std::to_string(int(action.card())) + ")";
    }
    // Every enumerator returns above, so only a kind value outside the enum gets here.
    broken_invariant("action kind outside the enum");
}

std::string to_string(Street street) {
    switch (street) {
        case Street::Flop:
            return "Flop";
        case Street::Turn:
            return "Turn";
        case Street::River:
            return "River";
    }
    broken_invariant("street outside the enum");
}

// Both stream operators write exactly the to_string text.
std::ostream& operator<<(std::ostream& out, Action action) {
    return out << to_string(action);
}
std::ostream& operator<<(std::ostream& out, Street street) {
    return out << to_string(street);
}

}  // namespace quillet
