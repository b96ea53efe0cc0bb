#pragma once

#include "Commands/CommandProtocol.h"

// Verbs the application names but does not carry out: they accept anything
// and answer one failure with empty texts.
class FixedAnswerCommand : public CommandProtocol {
public:
    bool initialize(const QVariantMap& params) override;
    bool update() override;
    CommandResult execute() override;
};

class TakeOfflineCmd : public FixedAnswerCommand {};

class PrintWebCmd : public FixedAnswerCommand {};
