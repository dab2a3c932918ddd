#include "tools/rxemu/emulator_loop.h"

#include <QFile>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kivo::rxemu {

AnswerFilter::AnswerFilter(Behaviour behaviour, std::uint32_t seed)
    : behaviour_(behaviour)
    , random_(seed)
{
}

QByteArray AnswerFilter::apply(const QByteArray& answer)
{
    switch (behaviour_) {
    case Behaviour::Normal:
        return answer;
    case Behaviour::Silent:
        return QByteArray();
    case Behaviour::Garbage:
        break;
    }
    if (answer.isEmpty())
        return answer;
    // Random bytes of random length, line ends included now and then, so a host sees short,
    // long and unterminated replies.
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray out;
    const int n = length(random_);
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>(byte(random_)));
    if (byte(random_) < 128)
        out.append("\r\n");
    return out;
}

EmulatorLoop::EmulatorLoop(int masterFd, ReceiverModel& model, Behaviour behaviour, std::uint32_t seed,
                           const QString& recordFile)
    : fd_(masterFd)
    , model_(model)
    , filter_(behaviour, seed)
    , recordFile_(recordFile)
{
}

int EmulatorLoop::run(const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        if (!step(100))
            return 1;
    }
    return 0;
}

bool EmulatorLoop::step(int timeoutMs)
{
    pollfd p {fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR;
    if (n == 0 || !(p.revents & POLLIN))
        return true;
    char buf[512];
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR || errno == EIO;
    if (got == 0)
        return true;
    const QByteArray in(buf, static_cast<int>(got));
    if (!recordFile_.isEmpty()) {
        QFile f(recordFile_);
        if (f.open(QIODevice::Append))
            f.write(in);
    }
    return writeAll(filter_.apply(model_.receive(in)));
}

bool EmulatorLoop::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p {fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return errno == EIO; // nobody has the port open: the answer is lost, as on a wire
        }
        done += n;
    }
    return true;
}

} // namespace kivo::rxemu
