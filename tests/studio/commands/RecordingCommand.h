#pragma once

#include "studio/commands/CommandBase.h"

#include <string>
#include <vector>

// A mergeable command that writes what is done with it into a shared journal: "r3" redo of number 3, "u3" undo,
// "d3" destroyed. `mergeable` false makes it a command that is run but never recorded.
class RecordingCommand : public Tulm::Studio::CommandBase {
public:
    RecordingCommand(std::vector<std::string>* journal, int number, bool mergeable = true)
        : journal(journal), number(number), mergeable(mergeable) {}
    ~RecordingCommand() override { note('d'); }

    const char* name() const override { return "Recording"; }
    bool redo() override {
        note('r');
        return true;
    }
    bool undo() override {
        note('u');
        return true;
    }
    bool isMergeable() const override { return mergeable; }

    std::vector<std::string>* journal;
    int number;
    bool mergeable;

private:
    void note(char what) {
        if (journal) {
            journal->push_back(what + std::to_string(number));
        }
    }
};
