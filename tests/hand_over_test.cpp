// A start whose files wait for the open window: whatever ends its waiting
// window without the window's answer withdraws the files and ends the start,
// so that no file is converted by two windows; an answer that comes is the
// start's answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fw/fake/fake_backend.h"
#include "fw/instance.h"
#include "fw/types.h"
#include "fw/wnd.h"

namespace {

// What the window does with an offer, as the test scripts it.
struct OfferState {
    bool made = false;
    std::optional<bool> answer;
    int withdrawn = 0;
};

class ScriptedOffer : public fw::HandOver {
public:
    explicit ScriptedOffer(OfferState& state) : m_state(state) {}
    std::optional<bool> Answer() override { return m_state.answer; }
    std::optional<bool> WaitFor(std::chrono::milliseconds) override { return m_state.answer; }
    void Withdraw() override { ++m_state.withdrawn; }

private:
    OfferState& m_state;
};

// A session held by another start's window.
class HeldSession : public fw::InstanceChannel {
public:
    explicit HeldSession(OfferState& state) : m_state(state) {}

protected:
    bool Claim() override { return false; }
    std::unique_ptr<fw::HandOver> Offer(const std::vector<std::string>&) override {
        m_state.made = true;
        return std::make_unique<ScriptedOffer>(m_state);
    }

private:
    OfferState& m_state;
};

}  // namespace

TEST(HandOver, AWaitThatEndsWithoutTheAnswerWithdrawsTheFilesAndEndsTheStart) {
    struct Case {
        const char* what;
        std::function<void(fw::CDialog&, OfferState&)> user;  // during the waiting window
        bool startEnds;
        int withdrawn;
    } cases[] = {
        {"Cancel", [](fw::CDialog& d, OfferState&) { d.EndDialog(fw::IDCANCEL); }, true, 1},
        {"closed", [](fw::CDialog&, OfferState&) {}, true, 1},  // WM_CLOSE
        {"could not be made", [](fw::CDialog& d, OfferState&) { d.EndDialog(-1); }, true, 1},
        {"its loop ended otherwise", [](fw::CDialog& d, OfferState&) { d.EndDialog(fw::IDOK); },
         true, 1},
        {"taken", [](fw::CDialog& d, OfferState& o) { o.answer = true, d.EndDialog(fw::IDOK); },
         true, 0},
        {"refused", [](fw::CDialog& d, OfferState& o) { o.answer = false, d.EndDialog(fw::IDOK); },
         false, 0},
        {"answered as Cancel was clicked",
         [](fw::CDialog& d, OfferState& o) { o.answer = false, d.EndDialog(fw::IDCANCEL); }, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fw::fake::FakeBackend fake;
        OfferState offer;
        HeldSession session(offer);
        fake.PushModalScript([&](fw::CDialog& d) { c.user(d, offer); });
        EXPECT_EQ(session.ClaimOrHandOver({"/clips/a.flv"}, "Handing 1 file"), c.startEnds);
        EXPECT_TRUE(offer.made);
        EXPECT_EQ(offer.withdrawn, c.withdrawn);
        EXPECT_EQ(fake.modalTemplates.size(), 1u);  // the waiting window was asked for
    }
}
