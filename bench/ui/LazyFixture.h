// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace tq::bench {

// A benchmark fixture made at the first benchmark that needs it. Fixtures holding widgets must
// go before the application (main calls dropFixture<T>()): left to the static destructors they
// would outlive it.
template <class T> std::unique_ptr<T> &fixtureStore()
{
    static std::unique_ptr<T> f;
    return f;
}

template <class T> T &lazyFixture()
{
    if (!fixtureStore<T>())
        fixtureStore<T>() = std::make_unique<T>();
    return *fixtureStore<T>();
}

template <class T> void dropFixture()
{
    fixtureStore<T>().reset();
}

} // namespace tq::bench
