#include "CommandProcessor.h"

namespace kktemu {

TCommandProcessor::TCommandProcessor(TRegisterModel& AModel, TFaultPlan APlan, TCommandJournal* AJournal)
    : FModel(AModel), FPlan(std::move(APlan)), FJournal(AJournal), FFaultsUsed(FPlan.CommandFaults.size(), 0)
{
}

TReply TCommandProcessor::Process(const kktlink::TFrame& ARequest)
{
    TReply reply;
    if (ARequest.Kind != kktlink::KindRequest)
        return reply;

    ++FCommands;
    auto journal = [&](std::optional<std::int32_t> AResult) {
        if (FJournal)
            FJournal->Record(ARequest, AResult);
    };

    if (FPlan.DropAfter && !FDropped && FCommands > *FPlan.DropAfter) {
        FDropped = true;
        journal(std::nullopt);
        reply.Action = TReply::Drop;
        return reply;
    }
    if (FPlan.Mute) {
        journal(std::nullopt);
        return reply;
    }

    TOutcome outcome;
    bool faulted = false;
    for (std::size_t i = 0; i < FPlan.CommandFaults.size(); ++i) {
        const auto& fault = FPlan.CommandFaults[i];
        if (static_cast<std::uint16_t>(fault.Command) != ARequest.Command)
            continue;
        if (fault.Count != 0 && FFaultsUsed[i] >= fault.Count)
            continue;
        ++FFaultsUsed[i];
        outcome = TRegisterModel::Failure(fault.Result);
        faulted = true;
        break;
    }
    if (!faulted)
        outcome = FModel.Execute(ARequest);

    journal(outcome.Result);
    reply.Action = TReply::Answer;
    reply.Bytes = kktlink::EncodeFrame(kktlink::MakeAnswer(ARequest, outcome.Result, std::move(outcome.Payload)));
    reply.DelayMs = FPlan.AnswerDelayMs;
    reply.Reboot = outcome.Reboot;
    return reply;
}

} // namespace kktemu
