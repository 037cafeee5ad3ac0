/*
 * Decides, for each request frame, whether the register answers, stays silent or drops the link,
 * checking the fault plan in force before the register model. The command count, the drop flag and
 * the uses of each limited fault start again whenever the fault control's generation changes. Each
 * request that reaches those checks is journaled with its result, or with none when it goes
 * unanswered.
 */
#include "CommandProcessor.h"

namespace kktemu {

TCommandProcessor::TCommandProcessor(TRegisterModel& AModel, TFaultControl& AFaults, TCommandJournal* AJournal)
    : FModel(AModel),
      FFaults(AFaults),
      FJournal(AJournal),
      FGeneration(AFaults.Generation()),
      FFaultsUsed(AFaults.Current().CommandFaults.size(), 0)
{
}

TReply TCommandProcessor::Process(const kktlink::TFrame& ARequest)
{
    TReply reply;
    // A frame that is not a request gets the default reply, silence, and is not journaled.
    if (ARequest.Kind != kktlink::KindRequest)
        return reply;

    const auto generation = FFaults.Generation();
    const TFaultPlan plan = FFaults.Current(); // a copy: the control file may change under Execute
    if (generation != FGeneration) {
        FGeneration = generation;
        FFaultsUsed.assign(plan.CommandFaults.size(), 0);
        FCommands = 0;
        FDropped = false;
    }
    ++FCommands;
    auto journal = [&](std::optional<std::int32_t> AResult) {
        if (FJournal)
            FJournal->Record(ARequest, AResult);
    };

    // DropAfter 3 lets three commands through and drops the link on the fourth, once per
    // generation; later commands are handled normally again.
    if (plan.DropAfter && !FDropped && FCommands > *plan.DropAfter) {
        FDropped = true;
        journal(std::nullopt);
        reply.Action = TReply::TAction::raDrop;
        return reply;
    }
    if (plan.Mute) {
        journal(std::nullopt);
        return reply;
    }

    TOutcome outcome;
    bool faulted = false;
    // The first matching entry still under its Count (0 means unlimited) wins; its result replaces
    // the model's, and the model is not run.
    for (std::size_t i = 0; i < plan.CommandFaults.size(); ++i) {
        const auto& fault = plan.CommandFaults[i];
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
    reply.Action = TReply::TAction::raAnswer;
    reply.Bytes = kktlink::EncodeFrame(kktlink::MakeAnswer(ARequest, outcome.Result, std::move(outcome.Payload)));
    reply.DelayMs = plan.AnswerDelayMs;
    reply.Reboot = outcome.Reboot;
    return reply;
}

} // namespace kktemu
