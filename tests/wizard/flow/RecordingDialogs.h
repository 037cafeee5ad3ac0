#pragma once

#include <deque>
#include <vector>

#include "flow/FlowDialogs.h"

// The flow's boxes without a toolkit: every box is recorded as described, in the order shown, and
// answered from Answers; an empty queue answers as closing the box would. The adapter dialog is
// counted and answered with AdapterAnswer. One thread.
class TRecordingDialogs final : public IFlowDialogs {
public:
    TBoxAnswer ShowBox(const TBox& ABox) override
    {
        Boxes.push_back(ABox);
        if (Answers.empty())
            return ClosingAnswer(ABox);
        const auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    bool RunAdapterDialog(TAdapterDialogPresenter&) override
    {
        ++AdapterDialogs;
        return AdapterAnswer;
    }

    std::vector<TBox> Boxes;
    std::deque<TBoxAnswer> Answers;
    int AdapterDialogs = 0;
    bool AdapterAnswer = false;
};
