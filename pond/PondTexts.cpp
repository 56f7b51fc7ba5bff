/*
 * Holds wording in three languages in constant tables and looks it up by key. Lookups first reduce
 * the given language to "ru", "ua" or "en", then a shared helper reads that column of the matching
 * row. One table goes out whole as a JSON object, while the other two are scanned for a single
 * row, either a message whose "{0}" is filled in or a bait's name. A separate parser turns an
 * Accept-Language header into one of the same three codes, or into an empty string. Nothing here
 * changes after start, so the functions can be called in any order.
 */
#include "PondTexts.h"

#include <QHash>

namespace {

// One row of a table: a key and its text in each language. The members are bare pointers to string
// literals, so the tables hold no QString and a text is converted only when it is picked. Rows are
// filled by position, so the order of the members fixes the order of the columns: swapping two
// would compile and show the wrong language.
struct Entry
{
    // Compared and inserted as Latin-1, unlike the texts, which are read as UTF-8; keep keys to
    // plain ASCII.
    const char* key;
    const char* ru;
    const char* ua;
    const char* en;
};

// The Russian column is the client's own built-in text, so a Russian user
// sees the same words whether or not the dictionary arrived.
const Entry DICTIONARY[] = {
    {"and_login", "логин", "логін", "login"},
    {"and_password", "пароль", "пароль", "password"},
    {"and_enter_btn", "Вход", "Вхід", "Sign in"},
    {"and_registration", "Регистрация", "Реєстрація", "Registration"},
    {"and_register_login", "придумайте ваш логин", "придумайте ваш логін", "choose your login"},
    {"and_register_password", "придумайте пароль", "придумайте пароль", "choose a password"},
    {"and_repeat_password", "повторите пароль", "повторіть пароль", "repeat the password"},
    {"and_input_email", "введите адрес email", "введіть адресу email", "enter your e-mail"},
    {"and_input_phone", "введите телефон", "введіть телефон", "enter your phone number"},
    {"and_register_btn", "Зарегистрироваться", "Зареєструватися", "Register"},
    {"and_cancel_btn", "Отменить", "Скасувати", "Cancel"},
    {"and_startfishing_btn", "Начать рыбалку", "Почати риболовлю", "Start fishing"},
    {"and_commonchat_btn", "ОБЩИЙ ЧАТ", "ЗАГАЛЬНИЙ ЧАТ", "COMMON CHAT"},
    {"and_operator_btn", "ОПЕРАТОР", "ОПЕРАТОР", "OPERATOR"},
    {"and_send_btn", "Отправить", "Надіслати", "Send"},
    {"and_push_btn", "Насадить", "Насадити", "Put on"},
    {"and_buy_btn", "Начать", "Почати", "Start"},
    {"and_change_btn", "Изменить", "Змінити", "Change"},
    {"and_catch_btn", "Ловить", "Ловити", "Fish"},
    {"and_prolong_btn", "Продлить", "Подовжити", "Prolong"},
    {"and_donotprolong_btn", "Не продлевать", "Не подовжувати", "Do not prolong"},
    {"and_up_depth", "Увеличить глубину", "Збільшити глибину", "Increase the depth"},
    {"and_down_depth", "Уменьшить глубину", "Зменшити глибину", "Decrease the depth"},
    {"and_tangled", "Запуталась леска", "Заплуталася волосінь", "The line is tangled"},
    {"and_operator_attention", "Обратить внимание", "Звернути увагу", "Call for attention"},
    {"and_fishers_in_net", "Рыбаков в сети: ", "Рибалок у мережі: ", "Fishers online: "},
    {"and_free_rods", "Свободных удочек: ", "Вільних вудок: ", "Free rods: "},
    {"and_fishers_club", "Рыбаков в клубе: ", "Рибалок у клубі: ", "Fishers in the club: "},
    {"and_fishing_place", "Место рыбалки: ", "Місце риболовлі: ", "Fishing place: "},
    {"and_rod_free", "Удочка №{0} Свободна", "Вудка №{0} Вільна", "Rod No. {0} Free"},
    {"and_rod_busy", "Удочка №{0} Занята", "Вудка №{0} Зайнята", "Rod No. {0} Taken"},
    {"and_five_min_left",
     "У Вас осталось 5 минут до окончания рыбалки. Не желаете продлить удовольствие?",
     "У Вас залишилося 5 хвилин до кінця риболовлі. Бажаєте подовжити задоволення?",
     "You have 5 minutes of fishing left. Would you like to prolong the pleasure?"},
    {"and_minutes", " минут", " хвилин", " minutes"},
    {"and_closedMsg", "Мы работаем с 11:00 по 22:00\nпо московскому времени",
     "Ми працюємо з 11:00 до 22:00\nза московським часом",
     "We are open from 11:00 to 22:00\nMoscow time"},
    {"and_timeRemain",
     "До открытия осталось: ", "До відкриття залишилося: ", "Time until opening: "},
    {"and_lure", "прикормить", "підгодувати", "ground-bait"},
    {"and_bait", "наживка", "наживка", "bait"},
    {"and_change_deep", "глубина", "глибина", "depth"},
    {"and_take_fish_off", "снять рыбу", "зняти рибу", "take the fish off"},
    {"and_op_attention", "оператор", "оператор", "operator"},
    {"and_occupy_btn", "Зарезервировать", "Зарезервувати", "Reserve"},
    {"and_before", "до {0}", "до {0}", "until {0}"},
    {"and_closed", "Закрыто", "Зачинено", "Closed"},
    {"and_waiting_fishing", "Зарезервирована Вами\n с {0} до {1}",
     "Зарезервована Вами\n з {0} до {1}", "Reserved by you\n from {0} to {1}"},
    {"and_bait_sent", "Наживка заказана.", "Наживку замовлено.", "Bait ordered."},
    {"and_lure_sent", "Прикорм заказан.", "Прикорм замовлено.", "Ground-bait ordered."},
    {"and_deep_change_sent", "Смена глубины заказана.", "Зміну глибини замовлено.",
     "Depth change ordered."},
    {"and_fish_off_sent", "Снятие улова заказано.", "Зняття улову замовлено.",
     "Taking the catch off ordered."},
    {"and_attention_sent", "Вы обратили на себя внимание.", "Ви звернули на себе увагу.",
     "You have drawn the operator's attention."},
    {"and_chat", "чат", "чат", "chat"},
    {"and_broken", "По техническим причинам\nсервис недоступен",
     "З технічних причин\nсервіс недоступний", "For technical reasons\nthe service is unavailable"},
    {"and_rod_lost", "Связь с удочкой прервалась. Восстанавливаем…",
     "Зв'язок з вудкою перервався. Відновлюємо…",
     "The connection to the rod was lost. Reconnecting…"},
    {"and_rod_back", "Связь с удочкой восстановлена.", "Зв'язок з вудкою відновлено.",
     "The connection to the rod is back."},
    {"and_rod_offline", "Нет связи с удочкой", "Немає зв'язку з вудкою",
     "No connection to the rod"},
    {"and_video_lost", "Видео прервалось. Переподключаемся…",
     "Відео перервалося. Перепідключаємося…", "The video stopped. Reconnecting…"},
    {"and_keep_awake", "Идёт оплаченная рыбалка", "Триває оплачена риболовля",
     "A paid fishing period is running"},
    {"and_social_unavailable", "Вход через социальную сеть сейчас недоступен",
     "Вхід через соціальну мережу зараз недоступний",
     "Sign-in through a social network is unavailable right now"},
    {"and_refused", "Сервис не выполнил запрос. Попробуйте ещё раз.",
     "Сервіс не виконав запит. Спробуйте ще раз.",
     "The service did not carry out the request. Please try again."},
    {"and_connection_error", "Ошибка интернет-соединения", "Помилка інтернет-з'єднання",
     "Internet connection error"},
    {"and_clip", "ролик", "ролик", "clip"},
    {"and_clip_saving", "Сохраняем ролик: последние полминуты и ещё 10 секунд.",
     "Зберігаємо ролик: останні півхвилини і ще 10 секунд.",
     "Saving a clip: the last half minute and 10 seconds more."},
    {"and_clip_saved", "Ролик сохранён: {0}", "Ролик збережено: {0}", "Clip saved: {0}"},
    {"and_clip_busy", "Предыдущий ролик ещё сохраняется.", "Попередній ролик ще зберігається.",
     "The last clip is still being saved."},
    {"and_clip_failed", "Не удалось сохранить ролик в {0}", "Не вдалося зберегти ролик у {0}",
     "Could not save the clip in {0}"},
    {"and_fishing_over", "Ваша рыбалка окончена.", "Вашу риболовлю завершено.",
     "Your fishing period is over."},
    {"and_fishing_caught", "Поймано рыб: {0}", "Спіймано риб: {0}", "Fish caught: {0}"},
    {"and_signout_btn", "Выйти", "Вийти", "Sign out"},
    {"and_signout_confirm", "Выйти из аккаунта? Оплаченное время рыбалки продолжит идти.",
     "Вийти з акаунта? Оплачений час риболовлі спливатиме далі.",
     "Sign out? The paid fishing time keeps running."},
    {"service_error", "Ошибка сервиса видеопотока, закройте приложение и попробуйте снова",
     "Помилка сервісу відеопотоку, закрийте застосунок і спробуйте знову",
     "Video stream service error, close the application and try again"},
};

// Texts that message() finds by key. The scan stops at the first match, so a second row with the
// same key would have no effect. Only "{0}" is filled in, with one argument, so a text has room
// for one value; it has to appear in all three columns, or that language loses the value.
const Entry MESSAGES[] = {
    {"bad_sig", "Неверная подпись запроса", "Невірний підпис запиту",
     "The request signature is wrong"},
    {"bad_login", "Неверный логин или пароль", "Невірний логін або пароль",
     "Wrong login or password"},
    {"bad_social", "Социальная сеть не подтвердила вход", "Соціальна мережа не підтвердила вхід",
     "The social network did not confirm the sign-in"},
    {"need_auth", "Войдите в систему", "Увійдіть до системи", "Please sign in"},
    {"missing", "Не хватает параметра {0}", "Бракує параметра {0}", "Parameter {0} is missing"},
    {"bad_param", "Неверное значение параметра {0}", "Невірне значення параметра {0}",
     "Parameter {0} has a wrong value"},
    {"bad_encoding", "Параметры запроса слишком длинные или не в UTF-8",
     "Параметри запиту занадто довгі або не в UTF-8",
     "The request parameters are too long or not UTF-8"},
    {"login_taken", "Этот логин уже занят", "Цей логін уже зайнятий",
     "This login is already taken"},
    {"bad_name", "Логин должен содержать от 3 до 32 букв или цифр",
     "Логін має містити від 3 до 32 літер або цифр",
     "The login must have 3 to 32 letters or digits"},
    {"passwords_differ", "Пароли не совпадают", "Паролі не збігаються",
     "The passwords do not match"},
    {"short_password", "Пароль должен быть не короче 4 символов",
     "Пароль має бути не коротшим за 4 символи", "The password needs at least 4 characters"},
    {"bad_email", "Неверный адрес email", "Невірна адреса email",
     "The e-mail address is not valid"},
    {"bad_phone", "Неверный номер телефона", "Невірний номер телефону",
     "The phone number is not valid"},
    {"registered", "Регистрация прошла успешно", "Реєстрація пройшла успішно",
     "You are registered"},
    {"no_rod", "Нет удочки с номером {0}", "Немає вудки з номером {0}", "There is no rod {0}"},
    {"no_price", "Нет такого тарифа", "Немає такого тарифу", "There is no such price"},
    {"no_bait", "Нет такой наживки", "Немає такої наживки", "There is no such bait"},
    {"rod_busy", "Удочка №{0} занята", "Вудка №{0} зайнята", "Rod No. {0} is taken"},
    {"rod_free", "Удочка №{0} свободна, резервировать не нужно",
     "Вудка №{0} вільна, резервувати не потрібно", "Rod No. {0} is free, no need to reserve"},
    {"already_fishing", "У вас уже идёт рыбалка на удочке №{0}",
     "У вас уже триває риболовля на вудці №{0}", "You are already fishing on rod No. {0}"},
    {"already_reserved", "Удочка №{0} уже зарезервирована", "Вудка №{0} уже зарезервована",
     "Rod No. {0} is already reserved"},
    {"have_reservation", "У вас уже есть резерв на удочке №{0}", "У вас уже є резерв на вудці №{0}",
     "You already hold a reservation on rod No. {0}"},
    {"low_balance", "Недостаточно средств на счёте. Нужно {0}",
     "Недостатньо коштів на рахунку. Потрібно {0}", "Your balance is too low. You need {0}"},
    {"not_fishing", "У вас сейчас нет рыбалки", "У вас зараз немає риболовлі",
     "You are not fishing now"},
    {"reserved_after", "После вашей рыбалки удочка зарезервирована, продлить нельзя",
     "Після вашої риболовлі вудку зарезервовано, подовжити не можна",
     "The rod is reserved after your period, it cannot be prolonged"},
    {"closed", "Сервис сейчас закрыт", "Сервіс зараз зачинено", "The service is closed now"},
    {"broken", "Сервис временно недоступен", "Сервіс тимчасово недоступний",
     "The service is unavailable for now"},
    {"empty_msg", "Пустое сообщение", "Порожнє повідомлення", "The message is empty"},
    {"long_msg", "Слишком длинное сообщение", "Занадто довге повідомлення",
     "The message is too long"},
    {"unknown_path", "Нет такой операции", "Немає такої операції", "No such operation"},
    {"operator", "Оператор", "Оператор", "Operator"},
};

// The keys are bait ids in decimal without leading zeros, because baitName() compares them with
// QString::number(id). An id without a row here has an empty name.
const Entry BAITS[] = {
    {"1", "Червь", "Черв'як", "Worm"},
    {"2", "Опарыш", "Опариш", "Maggot"},
    {"3", "Кукуруза", "Кукурудза", "Sweetcorn"},
    {"4", "Тесто", "Тісто", "Dough"},
};

// Expects a code that has already been through normalisedLang(). A raw "uk" would match neither
// test and come out in English, which is why the callers convert the language first.
QString pick(const Entry& entry, const QString& lang)
{
    if (lang == QLatin1String("ru"))
        return QString::fromUtf8(entry.ru);
    if (lang == QLatin1String("ua"))
        return QString::fromUtf8(entry.ua);
    return QString::fromUtf8(entry.en);
}

} // namespace

// The match is exact and case-sensitive: "RU", "ru-RU" and an empty string all give "en". Header
// tags therefore have to be lowercased and cut to their first part before they come here. Its own
// results pass through unchanged, so normalising twice does no harm.
QString PondTexts::normalisedLang(const QString& lang)
{
    if (lang == QLatin1String("ru") || lang == QLatin1String("ua"))
        return lang;
    if (lang == QLatin1String("uk"))
        return QStringLiteral("ua");
    return QStringLiteral("en");
}

// Walks the header once, keeping the heaviest supported tag so far. For "uk-UA,en;q=0.8,*" the
// first tag becomes "uk" with weight 1 and sets best to "ua"; "en" at 0.8 does not beat it, and
// "*" is skipped, so the answer is "ua".
QString PondTexts::acceptedLang(const QByteArray& acceptLanguage)
{
    // "uk-UA,en;q=0.8,*": tags in the order given, each with its weight (1
    // unless told); the heaviest tag the service speaks wins, the first of equals.
    QString best;
    // Starting at 0 with a strict comparison below means that a tag of weight 0, which in HTTP
    // marks a language as not wanted, cannot win.
    double bestWeight = 0;
    // Tells a header that names only other languages, or refuses those it names, from one that
    // names none; the two get different answers at the end.
    bool namesAny = false;
    for (const QByteArray& item : acceptLanguage.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        // split() yields at least one part even for an empty item, so first() has something to
        // return. Lowercasing lets "RU" and "uk-UA" match the codes below.
        const QString tag = QString::fromLatin1(parts.first().trimmed()).toLower();
        // Skipped before namesAny is set: an empty header or a lone "*" expresses no choice, and
        // the caller gets an empty string.
        if (tag.isEmpty() || tag == QLatin1String("*"))
            continue;
        double weight = 1;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            // Trimming accepts a space after the semicolon, as in "en; q=0.8". Parameters other
            // than "q=" are passed over and leave the weight as it is.
            const QByteArray param = parts.at(i).trimmed();
            if (param.startsWith("q=")) {
                bool ok = false;
                weight = param.mid(2).toDouble(&ok);
                // An unreadable or out-of-range weight counts as 0, so "ru;q=5" drops out instead
                // of beating every other tag.
                if (!ok || weight < 0 || weight > 1)
                    weight = 0;
            }
        }
        // Set before the test for supported languages, so that "de" alone still counts as naming a
        // language and leads to English.
        namesAny = true;
        // Drops the region: "uk-ua" becomes "uk".
        const QString primary = tag.section(QLatin1Char('-'), 0, 0);
        // This filter has to come before normalisedLang(), which turns any unknown code into "en".
        // Without it, "de,ru;q=0.9" would give English at weight 1 instead of Russian.
        if (primary != QLatin1String("ru") && primary != QLatin1String("uk") &&
            primary != QLatin1String("ua") && primary != QLatin1String("en"))
            continue;
        // Strictly greater, so of equal weights the earlier tag stays: "en;q=0.8,ru;q=0.8" gives
        // "en".
        if (weight > bestWeight) {
            best = normalisedLang(primary);
            bestWeight = weight;
        }
    }
    if (!best.isEmpty())
        return best;
    // "de,fr" gives "en", while "*" gives an empty string, which leaves the choice of a default to
    // the caller.
    return namesAny ? QStringLiteral("en") : QString();
}

// Builds a new object on each call. Any "{0}" stays in the texts as it is, since no argument is
// applied here.
QJsonObject PondTexts::dictionary(const QString& lang)
{
    const QString code = normalisedLang(lang);
    QJsonObject out;
    // insert() replaces an existing value, so if a key stood twice in the table the later row
    // would win, the opposite of the scan in message().
    for (const Entry& entry : DICTIONARY)
        out.insert(QLatin1String(entry.key), pick(entry, code));
    return out;
}

// Takes any language code, as it normalises it itself. With key "no_rod", lang "uk" and arg "7",
// the code becomes "ua" and the result is "Немає вудки з номером 7".
QString PondTexts::message(const QString& key, const QString& lang, const QString& arg)
{
    const QString code = normalisedLang(lang);
    for (const Entry& entry : MESSAGES) {
        if (key == QLatin1String(entry.key)) {
            QString text = pick(entry, code);
            // Replaces every "{0}" in the text. With the default empty arg the mark vanishes and
            // leaves a gap, so keys whose text has one need an arg.
            text.replace(QLatin1String("{0}"), arg);
            return text;
        }
    }
    // An unknown key comes back as its own text and arg is dropped, so a mistyped key shows up in
    // the answer rather than as an empty message.
    return key;
}

// Gets its text from message(), so an unknown key travels to the client as the message itself. The
// key is not sent separately: a client sees only the false result and the finished text.
QJsonObject PondTexts::refusal(const QString& key, const QString& lang, const QString& arg)
{
    return {{QStringLiteral("result"), false},
            {QStringLiteral("message"), message(key, lang, arg)}};
}

// With id 3 and lang "uk" the code becomes "ua", the row keyed "3" matches and the name is
// "Кукурудза". For an id that is not in the table the result is a null string, not the id, so
// callers can test it with isEmpty().
QString PondTexts::baitName(int id, const QString& lang)
{
    const QString code = normalisedLang(lang);
    for (const Entry& entry : BAITS) {
        if (QString::number(id) == QLatin1String(entry.key))
            return pick(entry, code);
    }
    return {};
}
