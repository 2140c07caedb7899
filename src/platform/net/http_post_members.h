#pragma once
// The members of net::Post that do not depend on how a request runs: the native client (http.cpp)
// and the browser's (web_http.cpp) each include this once, after defining their own detail::Job,
// which both give a `counted` flag and a `shared` state with an `outstanding` count.

#include <memory>
#include <utility>

#include "platform/net/http.h"

namespace net {

Post::Post(std::shared_ptr<detail::Job> job) : job_(std::move(job)) {}

Post::Post(Post&& other) noexcept
    : job_(std::move(other.job_)), response_(std::move(other.response_)), done_(other.done_) {}

Post& Post::operator=(Post&& other) noexcept {
    if (this != &other) {
        cancel();
        job_ = std::move(other.job_);
        response_ = std::move(other.response_);
        done_ = other.done_;
    }
    return *this;
}

Post::~Post() { cancel(); }

void Post::let_go() {
    if (job_ && job_->counted) {
        job_->counted = false;
        --job_->shared->outstanding;
    }
    job_.reset();
}

}  // namespace net
