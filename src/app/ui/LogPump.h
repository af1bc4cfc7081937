#pragma once

#include <QObject>
#include <QStringList>

#include <mutex>
#include <string_view>

namespace lumarind {

// Carries log lines from any thread to the window thread: adding never waits
// for the window, so a connection thread is never held up by it.
class LogPump : public QObject {
    Q_OBJECT

public:
    void add(std::string_view line);

signals:
    void linesArrived(const QStringList& lines);

private:
    void deliver();

    std::mutex lock_;
    QStringList pending_;
};

}  // namespace lumarind
