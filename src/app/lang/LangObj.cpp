/*
 * Holds one process-wide table of shown texts, seeded from an array of built-in Russian strings,
 * and hands out texts by key. Lookups read the current table, the dictionary merge overwrites
 * entries in place, and a reset rebuilds them from the array. The key set is fixed by that array,
 * so merging can change a text but not add or remove a key. A second table, which merging does not
 * touch, keeps the built-in wording available. Placeholder filling and the plain-http message work
 * without the table.
 */
#include "app/lang/LangObj.h"

#include "app/log/Console.h"

#include <QHash>
#include <QJsonValue>

#include <utility>

namespace {

// Spaces at the ends of a text belong to it: "and_minutes" starts with one and "and_free_rods"
// ends with one, since a number is meant to stand beside them. Keep {0} and {1} intact when
// editing, because fill() looks for exactly these marks.
const std::pair<const char*, const char*> builtIn[] = {
    {"and_login", "логин"},
    {"and_password", "пароль"},
    {"and_enter_btn", "Вход"},
    {"and_registration", "Регистрация"},
    {"and_register_login", "придумайте ваш логин"},
    {"and_register_password", "придумайте пароль"},
    {"and_repeat_password", "повторите пароль"},
    {"and_input_email", "введите адрес email"},
    {"and_input_phone", "введите телефон"},
    {"and_register_btn", "Зарегистрироваться"},
    {"and_cancel_btn", "Отменить"},
    {"and_startfishing_btn", "Начать рыбалку"},
    {"and_commonchat_btn", "ОБЩИЙ ЧАТ"},
    {"and_operator_btn", "ОПЕРАТОР"},
    {"and_send_btn", "Отправить"},
    {"and_push_btn", "Насадить"},
    {"and_buy_btn", "Начать"},
    {"and_change_btn", "Изменить"},
    {"and_catch_btn", "Ловить"},
    {"and_prolong_btn", "Продлить"},
    {"and_donotprolong_btn", "Не продлевать"},
    {"and_up_depth", "Увеличить глубину"},
    {"and_down_depth", "Уменьшить глубину"},
    {"and_tangled", "Запуталась леска"},
    {"and_operator_attention", "Обратить внимание"},
    {"and_fishers_in_net", "Рыбаков в сети: "},
    {"and_free_rods", "Свободных удочек: "},
    {"and_fishers_club", "Рыбаков в клубе: "},
    {"and_fishing_place", "Место рыбалки: "},
    {"and_rod_free", "Удочка №{0} Свободна"},
    {"and_rod_busy", "Удочка №{0} Занята"},
    {"and_five_min_left",
     "У Вас осталось 5 минут до окончания рыбалки. Не желаете продлить удовольствие?"},
    {"and_minutes", " минут"},
    {"and_closedMsg", "Мы работаем с 11:00 по 22:00\nпо московскому времени"},
    {"and_timeRemain", "До открытия осталось: "},
    {"and_lure", "прикормить"},
    {"and_bait", "наживка"},
    {"and_change_deep", "глубина"},
    {"and_take_fish_off", "снять рыбу"},
    {"and_op_attention", "оператор"},
    {"and_occupy_btn", "Зарезервировать"},
    {"and_before", "до {0}"},
    {"and_closed", "Закрыто"},
    {"and_waiting_fishing", "Зарезервирована Вами\n с {0} до {1}"},
    {"and_bait_sent", "Наживка заказана."},
    {"and_lure_sent", "Прикорм заказан."},
    {"and_deep_change_sent", "Смена глубины заказана."},
    {"and_fish_off_sent", "Снятие улова заказано."},
    {"and_attention_sent", "Вы обратили на себя внимание."},
    {"and_chat", "чат"},
    {"and_broken", "По техническим причинам\nсервис недоступен"},
    {"and_rod_lost", "Связь с удочкой прервалась. Восстанавливаем…"},
    {"and_rod_back", "Связь с удочкой восстановлена."},
    {"and_rod_offline", "Нет связи с удочкой"},
    {"and_video_lost", "Видео прервалось. Переподключаемся…"},
    {"and_keep_awake", "Идёт оплаченная рыбалка"},
    {"and_social_unavailable", "Вход через социальную сеть сейчас недоступен"},
    {"and_refused", "Сервис не выполнил запрос. Попробуйте ещё раз."},
    {"and_connection_error", "Ошибка интернет-соединения"},
    {"and_clip", "ролик"},
    {"and_clip_saving", "Сохраняем ролик: последние полминуты и ещё 10 секунд."},
    {"and_clip_saved", "Ролик сохранён: {0}"},
    {"and_clip_busy", "Предыдущий ролик ещё сохраняется."},
    {"and_clip_failed", "Не удалось сохранить ролик в {0}"},
    {"and_fishing_over", "Ваша рыбалка окончена."},
    {"and_fishing_caught", "Поймано рыб: {0}"},
    {"and_signout_btn", "Выйти"},
    {"and_signout_confirm", "Выйти из аккаунта? Оплаченное время рыбалки продолжит идти."},
    {"service_error", "Ошибка сервиса видеопотока, закройте приложение и попробуйте снова"},
};

// Builds a new, independent hash on each call. If a key stood twice in the array, the later row
// would win, while keys() would list it twice.
QHash<QString, QString> builtInTable()
{
    QHash<QString, QString> table;
    for (const auto& [key, text] : builtIn)
        table.insert(QString::fromUtf8(key), QString::fromUtf8(text));
    return table;
}

// The static is built on first use, so a text can be asked for even during static initialisation.
// The hash has no lock of its own, so merge() and reset() must not overlap with reads from another
// thread.
QHash<QString, QString>& table()
{
    static QHash<QString, QString> texts = builtInTable();
    return texts;
}

const QString undefinedText = QStringLiteral("undefined");

} // namespace

QString LangObj::get(const QString& key)
{
    // One lookup tells a missing key from an empty text: only the missing key is logged, while a
    // text merged as "" is returned silently.
    const auto it = table().constFind(key);
    if (it == table().constEnd()) {
        Console::msg(QStringLiteral("LangObj: no text ") + key);
        return {};
    }
    return it.value();
}

bool LangObj::has(const QString& key)
{
    return table().contains(key);
}

QStringList LangObj::keys()
{
    QStringList out;
    // Walks the array rather than the hash, whose order is unspecified, so the keys come in the
    // order they are written above.
    for (const auto& entry : builtIn)
        out.append(QString::fromUtf8(entry.first));
    return out;
}

int LangObj::merge(const QJsonObject& dictionary)
{
    int replaced = 0;
    QHash<QString, QString>& texts = table();
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        // find() leaves the hash unchanged for an unknown name, where operator[] would insert it
        // and break the fixed key set.
        const auto entry = texts.find(it.key());
        if (entry == texts.end())
            continue;
        const QJsonValue value = it.value();
        // isString() has to be tested, because toString() turns a number or null into an empty
        // string that would blank the text. Length counts UTF-16 units: 4096 passes, 4097 is
        // skipped. An empty string passes too and replaces the text.
        if (!value.isString() || value.toString() == undefinedText ||
            value.toString().size() > LONGEST_TEXT)
            continue;
        entry.value() = value.toString();
        // Counts accepted entries, even when the new text equals the old one.
        ++replaced;
    }
    return replaced;
}

QString LangObj::fill(const QString& text, const QString& value0, const QString& value1)
{
    const QString mark0 = QStringLiteral("{0}");
    const QString mark1 = QStringLiteral("{1}");
    // Both positions are taken before anything is replaced, so marks inside the values are never
    // searched for.
    const qsizetype at0 = text.indexOf(mark0);
    const qsizetype at1 = text.indexOf(mark1);

    // Replace from the back so that the earlier position stays valid.
    QString out = text;
    // For "{0}-{1}" the positions are 0 and 4. Putting "11:00" at 0 first would push the second
    // mark to 6 and make position 4 wrong, so {1} goes first.
    if (at0 >= 0 && at1 >= 0 && at1 > at0) {
        out.replace(at1, mark1.size(), value1);
        out.replace(at0, mark0.size(), value0);
    } else {
        // Here {1} precedes {0} or a mark is absent (-1), so {0} first is again back to front. A
        // {1} with no value1 given is replaced by nothing.
        if (at0 >= 0)
            out.replace(at0, mark0.size(), value0);
        if (at1 >= 0)
            out.replace(at1, mark1.size(), value1);
    }
    return out;
}

QString LangObj::orConnectionError(const QString& text)
{
    return text.isEmpty() ? get(QStringLiteral("and_connection_error")) : text;
}

QString LangObj::orRefused(const QString& text)
{
    return text.isEmpty() ? get(QStringLiteral("and_refused")) : text;
}

QString LangObj::plainHttpRefused(const QString& lang)
{
    // The match is exact and case-sensitive; any other code, including an empty one, gets the
    // English text.
    if (lang == QLatin1String("ru"))
        return QStringLiteral("Вход отключён: сервис указан по незащищённому http на другом "
                              "компьютере, и логин с паролем мог бы прочесть любой по пути. "
                              "Нужен адрес https.");
    if (lang == QLatin1String("ua"))
        return QStringLiteral("Вхід вимкнено: сервіс вказано через незахищений http на іншому "
                              "комп'ютері, і логін з паролем міг би прочитати будь-хто дорогою. "
                              "Потрібна адреса https.");
    return QStringLiteral("Sign-in is off: the service is given as plain http on another "
                          "computer, where anyone on the way could read your login and "
                          "password. It needs an https address.");
}

QString LangObj::builtInText(const QString& key)
{
    // A separate hash from table(), filled once and never written again. Unlike get(), an unknown
    // key is not logged.
    static const QHash<QString, QString> texts = builtInTable();
    return texts.value(key);
}

void LangObj::reset()
{
    // Assigns into the existing hash, so the next get() sees the built-in texts; strings already
    // handed out keep their old wording.
    table() = builtInTable();
}
