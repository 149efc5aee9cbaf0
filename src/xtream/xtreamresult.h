#pragma once

#include "xtream/transporterror.h"
#include "xtream/xtreamerror.h"

#include <utility>
#include <variant>

/// The outcome of one provider call: the value, a provider error or a transport failure.
template<typename T>
class XtreamResult
{
public:
    /// A call that never finished: an unknown transport failure.
    XtreamResult() : m_v(std::in_place_index<2>) {}
    XtreamResult(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    XtreamResult(XtreamError error) : m_v(std::in_place_index<1>, std::move(error)) {}
    XtreamResult(TransportError error) : m_v(std::in_place_index<2>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_v); }
    T &value() & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T valueOr(T fallback) && { return ok() ? std::get<0>(std::move(m_v)) : std::move(fallback); }

    /// The provider error, or null when the call succeeded or failed in transport.
    const XtreamError *xtreamError() const { return std::get_if<1>(&m_v); }
    /// The transport failure, or null.
    const TransportError *transportError() const { return std::get_if<2>(&m_v); }

    /// The message shown to the user; empty on success.
    QString errorDescription() const
    {
        if (auto e = xtreamError())
            return e->errorDescription();
        if (auto t = transportError())
            return t->message;
        return {};
    }

    /// The same failure carried over to a result of another type.
    template<typename U>
    XtreamResult<U> failure() const
    {
        if (auto e = xtreamError())
            return *e;
        return *transportError();
    }

private:
    std::variant<T, XtreamError, TransportError> m_v;
};
