#pragma once

#include <map>
#include <string>

namespace zd {

// Ends the process with exit code 0 by leaving the event loop.
void exitApp();

// The root of a developer's checkout whose card files the developer card sync reads: the
// preference "dev_card_sync_root", by default "C:/zerith-dromen/client".
std::string devCardSyncRoot();

// True when the checkout's marker file ".dev_card_sync" exists.
bool devCardSyncEnabled();

// Card id to the raw text of its file, from the three card folders under root
// ("assets/cards/major_arcana", "minor_arcana", "tokens", in that order); a later file
// with the same id replaces an earlier one. Unreadable files are reported and skipped.
std::map<std::string, std::string> loadCardJsonsFromDisk(const std::string& root);
std::map<std::string, std::string> loadCardJsonsFromDisk();

} // namespace zd
