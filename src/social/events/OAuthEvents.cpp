/*
 * Builds a result from its parts; accessToken is not among them and starts out empty.
 */
#include "social/events/OAuthEvents.h"

OAuthEvents::OAuthEvents(const QString& type, const QString& description,
                         std::optional<QJsonObject> json, bool bubbles, bool cancelable)
    : _type(type), _description(description), _json(std::move(json)), _bubbles(bubbles),
      _cancelable(cancelable)
{
}
