#include "app/ui/LogPump.h"

namespace lumarind {

void LogPump::add(std::string_view line)
{
    bool first = false;
    {
        const std::lock_guard guard(lock_);
        first = pending_.isEmpty();
        pending_.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    // One delivery per batch: later lines join the pending ones.
    if (first)
        QMetaObject::invokeMethod(this, &LogPump::deliver, Qt::QueuedConnection);
}

void LogPump::deliver()
{
    QStringList lines;
    {
        const std::lock_guard guard(lock_);
        lines.swap(pending_);
    }
    if (!lines.isEmpty())
        emit linesArrived(lines);
}

}  // namespace lumarind
