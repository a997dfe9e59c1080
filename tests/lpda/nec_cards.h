// A NEC-2 deck read back card by card, for the tests that check what lpda writes into one.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/lpda/lpda_program.h"

namespace lpda::testing {

/// One card: its name and its fields (a comment card's text as its one field).
struct Card {
    std::string name;
    std::vector<std::string> fields;
    double number(std::size_t index) const { return numberIn(fields.at(index)); }
};

inline std::vector<Card> cardsOf(const std::string& deck) {
    std::vector<Card> cards;
    std::istringstream lines(deck);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Card card;
        words >> card.name;
        if (card.name == "CM") {
            card.fields.push_back(line.size() > 3 ? line.substr(3) : "");
        } else {
            for (std::string field; words >> field;) {
                card.fields.push_back(field);
            }
        }
        cards.push_back(card);
    }
    return cards;
}

/// The cards of one name, in the deck's order.
inline std::vector<Card> named(const std::vector<Card>& cards, const std::string& name) {
    std::vector<Card> found;
    for (const auto& card : cards) {
        if (card.name == name) {
            found.push_back(card);
        }
    }
    return found;
}

}  // namespace lpda::testing
