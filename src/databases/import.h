// Adding the database of a file to the ROM store.
#pragma once

#include <string>

namespace corvale {

// Reads the file into the staging area, refuses an unreadable file ("Error reading
// <file name>!"), a duplicate ("Database already exists!") or one that does not fit
// ("Not enough free space to import <file name>!"), and otherwise builds the database in
// the free chunk and lists it in the directory, kept sorted by type+creator.
void ImportDatabase(const std::string& path);

}  // namespace corvale
