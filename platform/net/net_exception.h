#pragma once
// The one failure type of the network layer. An HTTP reply with any status is not a
// failure: it comes back as an HttpResponse so that callers map statuses themselves.
#include <QString>
#include <stdexcept>

namespace net {

class NetException : public std::runtime_error {
public:
    enum class Kind {
        TimedOut,   // the operation's time limit ran out; a later reply is dropped
        Transport,  // no usable reply: refused, reset, name lookup, TLS, protocol
        File,       // a download could not be written to its file
    };

    NetException(Kind kind, const QString& text)
        : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    bool timedOut() const { return kind_ == Kind::TimedOut; }

private:
    Kind kind_;
    QString text_;
};

}  // namespace net
