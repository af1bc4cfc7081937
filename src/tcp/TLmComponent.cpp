#include "tcp/TLmComponent.h"

#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

void TLmComponent::BeginWork(TWorkMode mode, std::int64_t expectedTotal)
{
    WorkState& work = Work(mode);
    if (++work.nesting == 1) {
        work.expectedTotal = expectedTotal;
        work.runningTotal = 0;
        if (OnWorkBegin)
            OnWorkBegin(*this, mode, expectedTotal);
    }
}

void TLmComponent::DoWork(TWorkMode mode, std::int64_t count)
{
    WorkState& work = Work(mode);
    if (work.nesting < 1)
        return;
    work.runningTotal += count;
    if (OnWork)
        OnWork(*this, mode, work.runningTotal);
}

void TLmComponent::EndWork(TWorkMode mode)
{
    WorkState& work = Work(mode);
    const bool outermost = work.nesting == 1;
    if (work.nesting > 0)
        --work.nesting;
    if (outermost && OnWorkEnd)
        OnWorkEnd(*this, mode);
}

void TLmComponent::DoStatus(TLmStatus status, std::string_view argument)
{
    if (OnStatus)
        OnStatus(*this, status, Format(tcp_texts::kStatusTexts[static_cast<std::size_t>(status)], {argument}));
}

}  // namespace lumarind
