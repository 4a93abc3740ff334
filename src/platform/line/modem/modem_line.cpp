/*
 * Runs the virtual modem between the UART and a remote connection. Bytes the terminal writes go to
 * the command buffer or to the remote, depending on state_. The modem's own text gathers in
 * toTerminal_, which read() empties before it takes data straight from the connection. service()
 * polls the connection, finishes dials, notices a lost connection and acts on the escape, so it
 * must be called repeatedly; nextDeadline_us() tells how long that can wait. After a remote close,
 * remoteDataEnd_ marks where the remote's data ends in toTerminal_ and holds the carrier until it
 * has been read.
 */
#include "platform/line/modem/modem_line.h"

#include <algorithm>
#include <cstring>

#include "platform/line/modem/dial_target.h"

namespace kestrel {

namespace {

HayesResult resultForFailure(ConnectionFailure failure) {
    return failure == ConnectionFailure::TimedOut ? HayesResult::NoAnswer : HayesResult::NoCarrier;
}

}  // namespace

ModemLine::ModemLine(HostClock& clock, std::unique_ptr<ModemConnection> connection,
                     PhoneBook phoneBook)
    : clock_(clock),
      connection_(std::move(connection)),
      phoneBook_(std::move(phoneBook)),
      quietSince_us_(clock.now_us()) {}

std::size_t ModemLine::read(uint8_t* buffer, std::size_t max) {
    std::size_t n = 0;
    if (remoteDataEnd_ && toTerminalRead_ >= *remoteDataEnd_) {
        // The remote's last byte has been taken and the UART is back for
        // the next: the carrier goes once S10 has passed.
        const int64_t now_us = clock_.now_us();
        // The first read after the last data byte starts the wait; later reads keep its end time.
        // With S10 at 14 it lasts 1.4 seconds, with 0 the carrier goes within this call.
        if (!carrierDropAt_us_) carrierDropAt_us_ = now_us + registers_.carrierLossDelay_us();
        if (now_us < *carrierDropAt_us_) return 0;
        remoteDataEnd_.reset();
        carrierDropAt_us_.reset();
        // No result follows the data, as in quiet mode. The copy below does not clear the buffer
        // while remoteDataEnd_ is set, so it is done here.
        if (toTerminalRead_ == toTerminal_.size()) {
            toTerminal_.clear();
            toTerminalRead_ = 0;
            quietSince_us_ = clock_.now_us();
        }
    }
    if (toTerminalRead_ < toTerminal_.size()) {
        n = std::min(max, toTerminal_.size() - toTerminalRead_);
        // The remote's data and the result after it are never handed out
        // in one piece, so the carrier drops between them.
        if (remoteDataEnd_) n = std::min(n, *remoteDataEnd_ - toTerminalRead_);
        std::memcpy(buffer, toTerminal_.data() + toTerminalRead_, n);
        toTerminalRead_ += n;
        if (toTerminalRead_ == toTerminal_.size() && !remoteDataEnd_) {
            toTerminal_.clear();
            toTerminalRead_ = 0;
            quietSince_us_ = clock_.now_us();
        }
    }
    // The modem's own text goes first, so the terminal sees CONNECT before the remote's first
    // byte.
    if (n < max && state_ == State::Online && toTerminal_.empty()) {
        n += connection_->read(buffer + n, max - n);
    }
    return n;
}

void ModemLine::write(const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Looked at again for each byte because a byte can change the state: when "ATO", CR and
        // "hi" arrive in one call in online command mode, the CR goes online and "hi" is sent to
        // the remote.
        switch (state_) {
            case State::Command:
            case State::OnlineCommand:
                commandByte(data[i]);
                break;
            case State::Dialling:
                // A key while dialling abandons the call; the key is used up.
                hangUp();
                sendResult(HayesResult::NoCarrier);
                break;
            case State::Online: {
                const int64_t now_us = clock_.now_us();
                // The remaining bytes share one time and leave in one write. Escape characters
                // reach the remote as well: the detector only watches, and serviceOnline() makes
                // the switch later.
                for (std::size_t j = i; j < count; ++j) {
                    escape_.onByte(data[j], now_us, registers_.escapeChar(),
                                   registers_.guardTime_us());
                }
                connection_->write(data + i, count - i);
                return;
            }
        }
    }
}

void ModemLine::commandByte(uint8_t byte) {
    // Echoed before the byte is acted on, so the echo stands ahead of any result, and the line
    // that turns echo off is itself still echoed.
    if (registers_.echo) toTerminal_ += static_cast<char>(byte);
    auto line = commands_.feed(byte, registers_.endOfLine(), registers_.backspace());
    if (line) runLine(*line);
}

void ModemLine::runLine(const HayesCommandBuffer::Line& line) {
    if (line.overflow) {
        sendResult(HayesResult::Error);
        return;
    }
    HayesOutcome outcome = interpreter_.execute(line.text);
    sendText(outcome.text);
    // Must come before the switch: with H0 and D on one line, the dial would otherwise find the
    // old call still up and answer ERROR.
    if (outcome.hangUp && state_ != State::Command) hangUp();
    switch (outcome.next) {
        case HayesOutcome::Next::Result:
            sendResult(outcome.result);
            break;
        case HayesOutcome::Next::Dial:
            if (connected()) {
                sendResult(HayesResult::Error);
            } else {
                startDial(outcome.dialString);
            }
            break;
        case HayesOutcome::Next::Online:
            if (state_ == State::OnlineCommand) {
                goOnline(clock_.now_us());
            } else {
                sendResult(HayesResult::NoCarrier);
            }
            break;
    }
}

void ModemLine::startDial(const std::string& dialString) {
    // A new call gives up any carrier hold left over from the last one.
    remoteDataEnd_.reset();
    carrierDropAt_us_.reset();
    state_ = State::Dialling;
    dialStart_us_ = clock_.now_us();
    dialResult_.reset();
    const auto target = dialTargetFor(dialString, phoneBook_);
    if (!target) {
        // Not sent here: serviceDial() reports it after the same delay as other outcomes, and does
        // not poll for it, as no connection was opened.
        dialResult_ = HayesResult::NoCarrier;
        return;
    }
    connection_->open(target->host, target->port,
                      target->transport.value_or(registers_.protocol()));
}

void ModemLine::service() {
    const int64_t now_us = clock_.now_us();
    switch (state_) {
        case State::Command:
            break;
        case State::Dialling:
            serviceDial(now_us);
            break;
        case State::Online:
        case State::OnlineCommand:
            serviceOnline(now_us);
            break;
    }
}

void ModemLine::serviceDial(int64_t now_us) {
    // A failure is final and stops the polling. Connect is polled on until it is reported, so a
    // remote that closes in between turns it into BUSY.
    if (!dialResult_ || *dialResult_ == HayesResult::Connect) {
        switch (connection_->poll()) {
            case ConnectionState::Connected:
                dialResult_ = HayesResult::Connect;
                break;
            case ConnectionState::Failed:
                dialResult_ = resultForFailure(connection_->failure());
                break;
            case ConnectionState::Closed:
                // Picked up and put down again at once.
                dialResult_ = dialResult_ ? HayesResult::Busy : HayesResult::NoCarrier;
                break;
            case ConnectionState::Idle:
                dialResult_ = HayesResult::NoCarrier;
                break;
            case ConnectionState::Connecting:
                // With S7 at 30, NO ANSWER is settled 30 seconds after dialling began. The attempt
                // itself is closed by hangUp() when the result is reported.
                if (now_us - dialStart_us_ >= registers_.carrierWait_us()) {
                    dialResult_ = HayesResult::NoAnswer;
                }
                break;
        }
    }
    // The result waits until the terminal has taken the echo and the report delay has passed.
    if (!dialResult_ || !toTerminal_.empty() || now_us < dialReportTime_us()) return;
    if (*dialResult_ == HayesResult::Connect) {
        goOnline(now_us);
    } else {
        // Copied first because hangUp() clears dialResult_.
        const HayesResult result = *dialResult_;
        hangUp();
        sendResult(result);
    }
}

int64_t ModemLine::dialReportTime_us() const {
    // The later time counts: with echo off the line may have been quiet since long before the
    // dial, and the delay must then run from the dial.
    return std::max(quietSince_us_, dialStart_us_) + kDialReportDelay_us;
}

void ModemLine::serviceOnline(int64_t now_us) {
    const ConnectionState connection = connection_->poll();
    if (connection != ConnectionState::Connected) {
        if (state_ == State::Online) {
            // Pass on what the remote sent before it went, with the carrier
            // held until the terminal has taken all of it.
            uint8_t chunk[4096];
            // Has to come before hangUp(), which closes the connection.
            for (std::size_t n; (n = connection_->read(chunk, sizeof chunk)) > 0;) {
                toTerminal_.append(reinterpret_cast<const char*>(chunk), n);
            }
            // Set before NO CARRIER is appended, so the mark falls between the data and the
            // result. Unread modem text already in the buffer, such as CONNECT, lies before the
            // mark too.
            remoteDataEnd_ = toTerminal_.size();
            carrierDropAt_us_.reset();
        }
        hangUp();
        sendResult(HayesResult::NoCarrier);
        return;
    }
    if (state_ == State::Online && escape_.escaped(now_us, registers_.guardTime_us())) {
        state_ = State::OnlineCommand;
        // The connection stays open, so O can return to it; the command buffer starts empty.
        commands_.clear();
        sendResult(HayesResult::Ok);
    }
}

// Serves both a new call and a return with O. Restarting the detector makes the silence before an
// escape count from now.
void ModemLine::goOnline(int64_t now_us) {
    state_ = State::Online;
    dialResult_.reset();
    escape_.reset(now_us);
    sendResult(HayesResult::Connect);
}

// Sends no result; callers do that afterwards. It leaves remoteDataEnd_ alone because
// serviceOnline() sets it just before calling.
void ModemLine::hangUp() {
    connection_->close();
    state_ = State::Command;
    dialResult_.reset();
    commands_.clear();
}

void ModemLine::configure(const LineSettings& settings) {
    // Kept because sendResult() takes the speed for CONNECT from here.
    settings_ = settings;
    connection_->setCharacterTime_us(settings.characterTime_us());
}

void ModemLine::setControl(bool dtr, bool rts) {
    (void)rts;
    // Only the change from on to off counts; further calls with DTR off do nothing.
    const bool dropped = dtr_ && !dtr;
    dtr_ = dtr;
    if (dropped) dtrDropped();
}

void ModemLine::dtrDropped() {
    switch (registers_.dtrMode) {
        case DtrMode::Ignore:
            break;
        case DtrMode::CommandMode:
            if (state_ == State::Online) {
                state_ = State::OnlineCommand;
                commands_.clear();
                sendResult(HayesResult::Ok);
            }
            break;
        case DtrMode::HangUp:
        case DtrMode::Reset: {
            // Ends the carrier hold, so DCD does not wait for unread data or S10.
            remoteDataEnd_.reset();
            carrierDropAt_us_.reset();
            // Noted before hangUp() changes the state; a dial in progress counts as a call too.
            const bool inCall = state_ != State::Command;
            if (inCall) hangUp();
            // Done before the result is worded, so after V0 the terminal gets the verbose "NO
            // CARRIER", not "3". It also puts dtrMode back to HangUp.
            if (registers_.dtrMode == DtrMode::Reset) registers_.reset();
            if (inCall) sendResult(HayesResult::NoCarrier);
            break;
        }
    }
}

ModemStatus ModemLine::status() {
    ModemStatus s;
    // A set remoteDataEnd_ keeps DCD on after the state has gone back to Command, until read() has
    // handed out the remote's data and S10 has passed.
    s.dcd = !registers_.dcdFollows || connected() || remoteDataEnd_.has_value();
    s.cts = true;
    s.dsr = true;
    return s;
}

void ModemLine::addPollFds(std::vector<pollfd>& fds) {
    // Received data is left waiting while the modem is not online; a
    // readable socket must not keep the machine from sleeping meanwhile.
    connection_->addPollFds(fds, state_ == State::Online);
}

// Gives the shortest wait of all, 0 for a time already past and -1 when nothing is due. With the
// modem's own deadline 800000 us away and the connection's 500000, the answer is 500000.
int64_t ModemLine::nextDeadline_us() {
    const int64_t now_us = clock_.now_us();
    std::optional<int64_t> at_us;
    auto consider = [&at_us](int64_t t_us) { at_us = at_us ? std::min(*at_us, t_us) : t_us; };

    if (state_ == State::Online) {
        if (auto t = escape_.deadline_us(registers_.guardTime_us())) consider(*t);
    }
    if (carrierDropAt_us_) consider(*carrierDropAt_us_);
    if (state_ == State::Dialling) {
        if (dialResult_) {
            // Once the echo has been taken; reading it wakes the machine anyway.
            if (toTerminal_.empty()) consider(dialReportTime_us());
        } else {
            consider(dialStart_us_ + registers_.carrierWait_us());
        }
    }
    int64_t wait_us = at_us ? std::max<int64_t>(0, *at_us - now_us) : -1;
    const int64_t connectionWait_us = connection_->nextDeadline_us();
    // A negative wait means never, so it must not win as the smaller number.
    if (connectionWait_us >= 0 && (wait_us < 0 || connectionWait_us < wait_us)) {
        wait_us = connectionWait_us;
    }
    return wait_us;
}

// In quiet mode the text is empty and nothing is added.
void ModemLine::sendResult(HayesResult result) {
    sendText(interpreter_.resultText(result, settings_.speed_bps()));
}

void ModemLine::sendText(const std::string& text) {
    toTerminal_ += text;
}

}  // namespace kestrel
