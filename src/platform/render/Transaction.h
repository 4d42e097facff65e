#pragma once
// Batches layer changes into one commit. Changes take effect at once (there are no implicit
// animations); a commit tells the commit observers (the panels) once that their trees changed.
// Changes made outside begin()/commit() join an implicit transaction that commits at the next
// turn of the main loop. Nested transactions commit with the outermost one.
// Main thread only: a use from another thread aborts.

#include <cstdint>
#include <functional>

namespace tevra {

class Transaction {
public:
    static void begin();
    static void commit();  // an unbalanced commit is ignored
    // Runs on the main loop once every animation added within the current transaction has ended
    // (after the commit when none was added; never when one repeats forever).
    static void setCompletion(std::function<void()> completion);
    // Commits an open implicit transaction now.
    static void flush();

    // The media time at which animations added now begin (Layer::addAnimation): the one handed to
    // setMediaTime within the current transaction (innermost first), else the clock's present.
    static double mediaTime();
    static void setMediaTime(double mediaTime);

    // Called after each commit that changed layers.
    static uint64_t addCommitObserver(std::function<void()> observer);
    static void removeCommitObserver(uint64_t id);

    // For layers: a property changed / an animation was added that ends at `endMediaTime`.
    static void noteChange();
    static void noteAnimation(double endMediaTime);

    // begin() ... commit() for a scope.
    class Scope {
    public:
        Scope() { begin(); }
        ~Scope() { commit(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace tevra
