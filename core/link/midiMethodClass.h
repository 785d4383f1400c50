// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's MIDI link: the input ports it listens on, the one output port it sends on, and
// what the receive path hands over to the user-interface side (answering port, identified
// model code, the last preset dump). Detection (probePorts, connectDevice) runs the shared
// detection schedule with the identify exchange as its request.
//
// The inputs stay open from one detection to the next (and while the link is ready): opening a
// real port costs more than the detection's own waits. Once ready, only the answering input is
// heard; what other controllers send is dropped.
//
// The link runs on any MidiPorts and Clock, so a test builds a fresh one on the in-memory bus.
// Received messages arrive on the ports' delivery thread; everything they change is guarded by
// one mutex, and waits are waits on a condition variable for the awaited value, bounded by the
// given time.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/link/Detection.h"
#include "core/link/LinkBytes.h"
#include "midi/Clock.h"
#include "midi/MidiPorts.h"

// Whether received messages are passed on as signals: only once detection has succeeded.
// linkReady() and setLinkReady() give it as the int 0 or 1.
enum class LinkState { NotReady = 0, Ready = 1 };

// One controller that answered the identify exchange: its ports by name (numbers change as
// devices come and go) and the model code it gave.
struct FoundController {
    std::string inputName, outputName;
    int deviceCode = 0;
};

class midiMethodClass : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned kSlots = 10;         // input slots; also the most devices accepted
    static constexpr std::size_t kHeardKept = 64;  // answers kept for detection at most

    midiMethodClass(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock);
    ~midiMethodClass() override;

    // --- link state (any thread) ---
    LinkState linkState() const;
    void setLinkState(LinkState state);
    int linkReady() const { return int(linkState()); }
    // 1 makes the link ready, any other value not ready.
    void setLinkReady(int ready);
    int answerPort() const;
    int deviceCode() const;
    void setDeviceCode(int code);
    bool isInputOpen(unsigned slot) const;
    bool isOutputOpen() const;

    // The last received SysEx message that is not an identify reply, from its F0 on (bytes
    // past its end keep what an earlier, longer one left). `dumpLength` is its length (at
    // most 300), `dumpSerial` counts the messages copied in since the link was made.
    struct Dump {
        std::array<std::uint8_t, tovrel::kDumpBytes> bytes{};
        std::size_t length = 0;
        std::uint64_t serial = 0;
    };
    Dump presetDump() const;
    // Waits until `ready(dump)` holds or `ms` have passed; returns ready(dump) at the end.
    bool waitForDump(int ms, const std::function<bool(const Dump&)>& ready);
    // The collector ring of every received SysEx piece.
    tovrel::SysExRing sysExRing() const;
    // Device counts as last read by resetLink or a probe.
    unsigned inputDeviceCount() const { return inCount_; }
    unsigned outputDeviceCount() const { return outCount_; }

    // --- port operations (the user-interface or detection thread) ---
    void resetLink();
    void openInputs();
    void closeInputs();
    void closeInput(unsigned slot);
    bool openOutput(unsigned device);
    void closeOutput();
    // Sends one complete SysEx message; 0 when handed to the port, -1 when nothing was sent.
    int sendLongMessage(const unsigned char* data, int length);

    // --- detection ---
    // One attempt: 0 an answer arrived, 1 no answer, -1 no usable device set (or cancelled).
    int probePorts(const QString& model);
    // Up to ten attempts (or `attempts`); the outcome is read from linkReady, deviceCode and the
    // open ports.
    void connectDevice(QString model, int attempts = 10);
    // How long findControllers listens for answers.
    enum class Listen {
        WholeWait,         // the whole wait, as long as asking every output in turn would have
        AfterFirstAnswer,  // once a controller answered, the answer wait more: every controller
                           // that answers within it from the request is heard, and a start
                           // does not wait out the silence of every other port
    };
    // Asks every output once (up to `attempts` attempts while none answers) and lists each
    // controller that answered, in the order of the outputs. Leaves the link not ready.
    std::vector<FoundController> findControllers(const QString& model, int attempts = 1,
                                                 Listen listen = Listen::WholeWait);
    // Makes the link ready on a controller found by findControllers, without asking again:
    // false when its ports are gone.
    bool connectTo(const FoundController& controller);
    // The output asked first by later detections (by name; empty: none).
    void setPreferredOutput(const std::string& outputName);
    // The names of the input and output ports there are now.
    std::vector<std::string> inputNames();
    std::vector<std::string> outputNames();
    // While ready: the ports of the controller the link talks to.
    std::optional<FoundController> connectedController() const;
    // Ends a running detection as a failed one, from any thread. It stays in force until
    // clearCancel(), which whoever starts a detection calls first.
    void cancelDetection();
    void clearCancel();
    bool detectionCancelled() const;

    // --- receive path, as the ports' delivery thread runs it ---
    void midiInputCallback(unsigned slot, const tovrel::midi::MidiMessage& message);
    // Sorts one received piece: 0 not SysEx, 1 identify reply (sets deviceCode), 2 anything
    // else that begins with F0 (copied into presetDump).
    int classifySysEx(const unsigned char* data, unsigned len);
    // Appends one received piece to the ring and announces it while linkReady is 1.
    void collectSysEx(const unsigned char* data, unsigned len);

signals:
    void getMidiData(uint data);
    // The ring's first `len` bytes (at most the ring's 1024), as a copy taken under the lock
    // when the piece was appended: `data` is valid only while the signal is being delivered,
    // so connect it directly and copy what you keep. Emitted on the ports' delivery thread.
    void getMidiSysData(unsigned char* data, uint len);
    void getSysData(uint len);

public slots:
    void reConnect(QString dev);

private:
    bool openInput(unsigned device);
    // Closes the inputs whose device number now names another port (or none).
    void closeMovedInputs();
    // Forgets the answer and the ready state before a detection.
    void beginDetection();
    tovrel::midi::DetectionParams identifyParams(const QString& model);
    void handlePiece(unsigned slot, const unsigned char* data, unsigned len);

    // --- which output an answer belongs to ---
    // One SysEx answer heard while the link was not ready.
    struct Heard {
        unsigned slot = 0;
        int code = 0;  // the model code of an identify reply; 0 for any other SysEx message
        std::int64_t atMs = 0;
        std::uint64_t seq = 0;
    };
    // One identify request sent during detection.
    struct Asked {
        unsigned output = 0;
        std::string name;
        std::int64_t atMs = 0;
    };
    // The first identify reply heard and not yet dealt with, of any input (or of `slot`).
    std::optional<Heard> pendingIdentify(std::optional<unsigned> slot = std::nullopt) const;
    // The first answer heard and not yet dealt with: an identify reply before any other SysEx
    // message, and of those first the one of the preferred output's device.
    std::optional<Heard> pendingAnswer() const;
    // Forgets what input `slot` was heard to say up to now (every input: none given).
    void forgetHeard(std::optional<unsigned> slot = std::nullopt);
    // Notes a request going out on `output`; called with mutex_ held.
    void noteAsked(unsigned output);
    // The output of the controller whose identify reply is `h`: the output that pairs with its
    // input by name, or else the one output asked before it that the same input answers again
    // when asked alone. The output found is left open; nothing found: every output is closed.
    std::optional<unsigned> outputOf(const Heard& h);
    // How long this controller may take to answer, judged by when `h` came.
    int answerWaitFor(const Heard& h) const;
    // Sends the request on `output` alone and waits `waitMs` for `h`'s input to answer again
    // as the same model; the output stays open when it did.
    bool askAlone(unsigned output, const Heard& h, int waitMs);
    // Waits until every request sent has had `waitMs` to be answered.
    bool drain(int waitMs);

    tovrel::midi::MidiPorts& ports_;
    tovrel::midi::Clock& clock_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    LinkState linkState_ = LinkState::NotReady;
    int answerPort_ = 0;
    int deviceCode_ = 0;
    // The identify request the detection sends: a port that echoes it (a MIDI thru, a loopback)
    // hands it back, and that is never an answer.
    std::vector<std::uint8_t> request_;
    Dump dump_;
    tovrel::SysExRing ring_;
    bool cancelled_ = false;
    tovrel::midi::Detection detection_;

    std::optional<FoundController> connected_;  // while ready

    // What detection heard (under mutex_) and asked (on the detection thread).
    std::vector<Heard> heard_;
    std::uint64_t heardSeq_ = 0;
    std::vector<Asked> asked_;
    // What the last successful probe found: input slot, model code.
    std::optional<std::pair<unsigned, int>> found_;

    // Touched only by the thread that runs the port operations.
    unsigned inCount_ = 0, outCount_ = 0;
    std::array<std::string, kSlots> inputNames_;  // the port each open input was opened on
    std::string preferredOutput_;
};
