#include "fw/instance.h"

#include "fw/backend.h"
#include "fw/types.h"
#include "fw/wnd.h"
#include "res/resources.h"

namespace fw {

namespace {

// The small window of a start whose files wait for a window that does not
// answer (it is stopped, stuck on a network share, or busy): it says so,
// ends by itself once the answer comes, and offers Cancel.
class CHandOverWindow : public CDialog {
public:
    CHandOverWindow(std::size_t count, HandOver& offer)
        : CDialog(res::IDD_HANDOVER), m_count(count), m_offer(offer) {}

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        GetBackend().SetControlText(*this, res::IDC_HANDOVER_TEXT, HandOverText(m_count));
        SetTimer(kAnswerTimer, kAnswerPollMs);
        return true;
    }

protected:
    void OnTimer(UINT id) override {
        if (id == kAnswerTimer && m_offer.Answer().has_value()) EndDialog(IDOK);
    }

private:
    static constexpr UINT kAnswerTimer = 1;
    static constexpr UINT kAnswerPollMs = 50;
    std::size_t m_count;
    HandOver& m_offer;
};

}  // namespace

std::string HandOverText(std::size_t count) {
    return "Handing " + std::to_string(count) + (count == 1 ? " file" : " files") +
           " to the open Tarnwick window\xE2\x80\xA6";
}

bool InstanceChannel::ClaimOrHandOver(const std::vector<std::string>& files) {
    if (Claim() || files.empty()) return false;  // this start is the window
    const std::unique_ptr<HandOver> offer = Offer(files);
    if (!offer) return false;
    if (const std::optional<bool> answer = offer->WaitFor(kQuietWait)) return *answer;
    CHandOverWindow waiting(files.size(), *offer);
    waiting.DoModal();
    if (const std::optional<bool> answer = offer->Answer()) return *answer;
    // The waiting window ended without the answer: cancelled, or it could
    // not be made, or its loop ended some other way. Whatever the window
    // does later, this start opens no window: a file is never converted by
    // two windows.
    offer->Withdraw();
    return true;
}

void InstanceChannel::Serve(CDialog*, Taker) {}

bool InstanceChannel::Claim() {
    return true;
}

std::unique_ptr<HandOver> InstanceChannel::Offer(const std::vector<std::string>&) {
    return nullptr;
}

InstanceChannel& Backend::Instance() {
    static InstanceChannel none;
    return none;
}

InstanceChannel& GetInstanceChannel() {
    return GetBackend().Instance();
}

}  // namespace fw
