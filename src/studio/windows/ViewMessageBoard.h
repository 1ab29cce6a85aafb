#pragma once

namespace Tulm::Studio::IntegrationUI {

class MessageBoard;

// The message window: the board's lines with a level glyph each, a search filter, copy-all and clear. Main
// thread; the lines other threads posted are taken in first.
class ViewMessageBoard {
public:
    static void render(MessageBoard& board);
    // The process's board.
    static void render();
    static void renderLine(const char* begin, const char* end, int index);
};

} // namespace Tulm::Studio::IntegrationUI
