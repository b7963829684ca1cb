#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class HostKeyer;
class HostKeyerWindow;

// What a host asked to be keyed, in order, and the answers due once parts of it have gone out.
// Protocol-neutral: a host keyer turns its requests into items (characters to key, things to do
// between two characters, places that key nothing) and answers, and this keys them one character
// at a time through the window, letting pending events run after each, so that the host's next
// requests (an abort) and the operator's own commands are handled between two characters.
// Posts its keying to the event loop; runs on the user-interface thread only.
class HostTextQueue : public QObject {
public:
    enum class ItemKind {
        Key,     // a character keyed through the window
        Action,  // run at its place between two characters (a speed change, PTT, a wait)
        Nothing, // keys nothing: counted as an item, so that answers stay in place
    };
    struct Item {
        ItemKind kind = ItemKind::Nothing;
        char c = 0;
        std::function<void()> action;
    };
    static Item key(char c) { return {ItemKind::Key, c, {}}; }
    static Item action(std::function<void()> run) { return {ItemKind::Action, 0, std::move(run)}; }
    static Item nothing() { return {}; }

    // How an answer ends: its text was keyed to its end, or dropped before.
    enum class AnswerEnd { Keyed, Dropped };
    struct Answer {
        std::size_t bytes = 0; // counted against Limits::answerBytes
        std::function<void(AnswerEnd)> send;
    };
    struct Limits {
        std::size_t items;       // queued items at most; a request beyond is cut
        std::size_t answerBytes; // queued answers at most; an answer beyond is not given
    };
    // Optional: what the host keyer does at these points.
    struct Hooks {
        // After each keyed character (whole or cut short): the requests that arrived during it
        // and were read ahead are handled now, in order.
        std::function<void()> afterCharacter;
        // At each character's last key-up: the character keyed (an echo to the host).
        std::function<void(char)> keyed;
        // Items entered or left the queue (a fill level to tell the host).
        std::function<void()> levelChanged;
    };

    HostTextQueue(HostKeyerWindow& window, HostKeyer& host, Limits limits, Hooks hooks = {});
    ~HostTextQueue() override;

    // How a request stands to the one before it: a text of its own, or more of the text under way
    // (a host that writes its text a character at a time while the one before is keyed).
    enum class Request { Own, JoinsTextUnderWay };
    // Queues one request: as many of its items as fit the limit, then its answer, due once the
    // last item taken has left the queue (at once when none was taken). Returns the items taken.
    // With JoinsTextUnderWay, items that arrive while this queue's text is under way (a character
    // being keyed, items waiting) go on that text: one send, keyed before the texts of
    // other hosts that arrived meanwhile.
    std::size_t add(std::vector<Item> items, std::optional<Answer> answer = std::nullopt,
                    Request request = Request::Own);
    // Takes the last item back when it is a character not yet keyed (a host's backspace).
    bool takeBackLastCharacter();
    // Keying is allowed again: what waited is keyed.
    void resume() { postDrain(); }
    // For an action item: nothing more is keyed after it until endPause() (a host's own wait,
    // or a hold that ends by the host's timer). Dropping the queue ends the pause.
    void pause() { m_paused = true; }
    void endPause();
    bool paused() const { return m_paused; }
    // Empties the queue. The answers still waiting are told Dropped, or given not at all.
    enum class DroppedAnswers { Told, Silent };
    void drop(DroppedAnswers answers = DroppedAnswers::Told);

    // Items waiting to be keyed.
    std::size_t fillLevel() const { return m_items.size(); }
    // Whether this queue's text is under way: a character of it is being keyed, or part of a
    // request has been keyed (or paused) and the rest waits. Another host's text waits meanwhile.
    bool underWay() const;
    bool empty() const { return m_items.empty(); }
    // Bytes of the answers waiting.
    std::size_t answerBytes() const { return m_answerBytes; }

private:
    struct DueAnswer {
        std::uint64_t at; // given when this many items have left the queue
        Answer answer;
    };
    void postDrain();
    void drain();
    // Whether the head item is the first of a request.
    bool atRequestStart() const { return !m_starts.empty() && m_starts.front() == m_left; }
    // Whether the request at the head may start: texts of all hosts are keyed one after another
    // in the order they arrived; a text under way is keyed to its end first.
    bool mayStartHead() const;
    // Another queue may key now: this one has ended its text or dropped it.
    void wakeOthers();
    // Items from the head on that key nothing.
    std::uint64_t keyedNothingAhead() const;
    void giveAnswersDueAt(std::uint64_t left, AnswerEnd end);
    void levelChanged();

    HostKeyerWindow& m_window;
    HostKeyer& m_host;
    const Limits m_limits;
    const Hooks m_hooks;

    // Counting every item that ever entered (m_entered) and left (m_left) places the request
    // starts and the answers.
    std::deque<Item> m_items;
    std::uint64_t m_entered = 0;
    std::uint64_t m_left = 0;
    std::deque<std::uint64_t> m_starts;   // where each queued request begins
    std::deque<std::uint64_t> m_arrivals; // when each began, counted over every host's queue
    std::deque<DueAnswer> m_answers;      // in queue order
    std::size_t m_answerBytes = 0;
    bool m_paused = false;
    bool m_keying = false; // a character of this queue is being keyed
    bool m_draining = false;
    bool m_drainPosted = false;
};
