#pragma once

#include <string>

// The card-kind table as the web page reads it (/cards.json): built from the same table the rules
// use, so the page's rules and card pictures cannot disagree with the server's match.
class CardTable {
  public:
    // {"version":1,"kinds":[{"name","description","passive","copies","picture","zoom_picture",
    // "cancels"}...]} in the table's order, UTF-8, picture URLs percent-encoded.
    static std::string json();
};
