#pragma once

namespace Tulm::Studio {

// Which side of a paired command a class is: the add side (also link, confirm) or the remove side (also unlink,
// cancel).
enum class CommandFacing : int { Add = 0, Remove = 1 };

} // namespace Tulm::Studio
