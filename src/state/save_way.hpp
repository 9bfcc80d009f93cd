// The way from the game folder to the save file, and the rule it keeps, as
// git keeps to repositories of the user running it and OpenSSH to files
// only their owner may change: the game writes its save, its temporaries
// and its clean-up only through folders, files and links owned by the player
// running it (or by the system: root, an administrator).
//
//  - The game folder and the folder that takes the save are the player's.
//    A game folder of another user still gives its notice to read; its save
//    fails, visibly, as any failed save does.
//  - A link is followed only when the player owns it: one of another user
//    is a failed save, never a way into the player's files.
//  - A link to a file not there yet (a dangling link) makes that file only
//    inside the game folder.
//  - An existing save file is replaced only when the player owns it.
//  - The clean-up follows no link at all: it looks only in the game
//    folder's own file/.
//
// The rule is checked on the folders as opened and held (see
// save_file.hpp), never on names looked at first and used later.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "state/save_file.hpp"

namespace yq {

// Where a save goes: the folder that takes it, held, its name there, and
// what stands at that name now (nothing, or the player's plain file).
struct SavePlace {
    std::unique_ptr<Folder> folder;
    std::string name;
    Entry entry;
};

// The game folder's save file (file/userdata.txt, file/ made when missing),
// once the links the rule lets be followed are; nothing when the rule
// forbids the way, or no way leads there.
std::optional<SavePlace> save_place(SaveFiles& files);

// The game folder's own file/, when it is a folder of the player's reached
// through no link.
std::unique_ptr<Folder> own_save_folder(SaveFiles& files);

inline constexpr const char* save_folder_name = "file";
inline constexpr const char* save_file_name = "userdata.txt";

} // namespace yq
