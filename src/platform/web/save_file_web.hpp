// Saves in a web page: the files live in the page's memory, so the save
// file is kept in the browser's localStorage as well, where the next visit
// finds it. A save the browser refuses fails as a full disk fails.
#pragma once

#include "state/save_file.hpp"

namespace yq {

// The platform's files, with the save file kept in the browser too.
SaveFiles& web_save_files();

} // namespace yq
