// The scratch game folder a replay plays in, so that the player's own save
// is never touched: a folder of the player's alone in the system's temporary
// folder, holding a copy of just what the game reads and writes in a game
// folder (the notice, as far as the board reads it, and the save file), never
// a link, never anything else. It is removed at the end; one that a killed
// replay left behind is removed by the next start of the game.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "state/save_file.hpp"

namespace yq {

class ScratchFolder {
  public:
    // Made from the current game folder, and entered.
    explicit ScratchFolder(SaveFiles& files);
    // Back to the game folder; the copy is gone.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ok() const { return folder_ != nullptr; }

  private:
    SaveFiles& files_;
    std::filesystem::path home_;
    std::unique_ptr<Folder> temporary_;
    std::string name_;
    std::unique_ptr<Folder> folder_;
    std::unique_ptr<Held> in_use_;
};

// Removes the scratch folders of replays that are no longer running (their
// lock let go), the player's own and reached through no link.
void remove_stale_scratch_folders(SaveFiles& files);

} // namespace yq
