/*
 * Turns the current trainer hand into a spot analysis, copies the signed-in user's token and has
 * the coach service explain the spot, returning the explanation together with the prompt that was
 * sent. No lock is held during the exchange, which runs on a separate thread that is joined before
 * the function returns.
 */
#include "src/commands/coach_request.hpp"

#include <future>
#include <iostream>

#include "src/commands/spot_analysis.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

quillet::Result<std::vector<std::string>> get_spot_explanation(
    std::string hand_history, std::string user_action, std::string solver_strategy,
    std::string hero_range_breakdown, std::string villain_range_breakdown,
    Managed<trainer::TrainerHand>& hand, Managed<TrainerSetting>& settings,
    Managed<AuthManager>& auth, const CoachConfig& config) {
    // The spot, under the trainer locks.
    SpotAnalysis spot;
    {
        auto s = settings.lock();
        auto h = hand.lock();
        spot = analyze_spot(*h, s->num_players);
    }
    std::cout << "Coach: hand_class=" << spot.hand_class << ", texture=" << spot.texture
              << ", user_action=" << user_action << ", strategy=" << solver_strategy << '\n'
              << std::flush;

    // The token, under the auth lock alone.
    std::string token;
    {
        auto a = auth.lock();
        // Without a token the command fails here, before any text is moved and before any request
        // is made.
        if (!a->token) return quillet::fail(kCoachNotSignedIn);
        token = *a->token;
    }

    // The exchange, on a thread of its own.
    const CoachTexts texts{std::move(hand_history), std::move(user_action),
                           std::move(solver_strategy), std::move(hero_range_breakdown),
                           std::move(villain_range_breakdown)};
    // The result type has no empty state, so the variable starts as a failure that the joined
    // task's result replaces.
    quillet::Result<CoachAnswer> answer = quillet::fail("");
    try {
        answer =
            std::async(std::launch::async, [&] {
                return request_spot_explanation(format_coach_prompt(spot, texts), token, config);
            }).get();
    } catch (const std::exception& e) {
        // std::async's get rethrows what the request threw, so an exception from starting the
        // thread, from joining it or from inside the request becomes a failure text.
        return quillet::fail(std::string("Task join error: ") + e.what());
    }

    // The answer, or the failure as it came.
    if (!answer) return quillet::fail(answer.error());
    return std::vector<std::string>{std::move(answer->explanation), std::move(answer->prompt)};
}

}  // namespace varnel
