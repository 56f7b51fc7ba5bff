// The operator's desk: the pond's rods and periods, the orders as they arrive,
// each period's operator chat and the common chat, and the operator's buttons.
//
// The admin token lives in this tab's session storage and goes out only in the
// X-Admin-Token header, never in an address. Everything users wrote reaches the
// page as text nodes: names and messages go through textContent, and the pond's
// ready chat lines through markup(), which keeps nothing of them but text and
// bold.
'use strict';

(function () {
  const TOKEN_KEY = 'pond.operator.token';
  const POLL_MS = 1000;
  const RETRY_MS = 3000;
  const MAX_ORDERS_SHOWN = 500;
  const MAX_LINES_SHOWN = 300;
  const ENDED_TALKS_SHOWN = 8;

  const KINDS = {
    lure: 'Ground-bait',
    take_off: 'Take the catch off',
    start: 'Bought',
    reserve: 'Reserved',
    more: 'Prolonged',
  };
  const CALLS = {tangled: 'Call: the line is tangled', attention: 'Call: attention'};
  // The client's "increase the depth" sends "less", "reduce the depth" "more".
  const DEPTHS = {less: 'Depth: deeper', more: 'Depth: shallower'};

  let token = sessionStorage.getItem(TOKEN_KEY) || '';
  let journal = ''; // the name of the pond's journal that seq counts in
  let seq = 0;
  let pollTimer = 0;
  let polling = false;
  let pollAgain = false;
  let clockOffset = 0; // the pond's clock minus ours, in ms
  let last = null; // the last answer of the pond
  let users = {};
  let prices = new Map();
  let baits = new Map();
  let ordersShown = 0;
  let confirmEnd = 0; // the rod whose end waits for a second press
  let selectedTalk = '';
  // Operator chats by ticket: {guid, rod, login, lines: [], unread}.
  const talks = new Map();
  const rodRows = new Map();

  const $ = (id) => document.getElementById(id);

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className)
      node.className = className;
    if (text !== undefined && text !== null)
      node.textContent = String(text);
    return node;
  }

  // The pond's chat lines are markup in which it escaped every user's words.
  // They are parsed in a document that runs and loads nothing, and only text
  // and bold are carried into the page, so even a word that slipped through
  // unescaped shows as text.
  function markup(line) {
    const parsed = new DOMParser().parseFromString(String(line), 'text/html');
    const out = document.createDocumentFragment();
    copyText(parsed.body, out);
    return out;
  }

  function copyText(from, to) {
    for (const node of from.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) {
        to.appendChild(document.createTextNode(node.data));
      } else if (node.nodeType === Node.ELEMENT_NODE) {
        const tag = node.localName;
        if (tag === 'b' || tag === 'strong') {
          const bold = document.createElement('b');
          copyText(node, bold);
          to.appendChild(bold);
        } else if (tag === 'br') {
          to.appendChild(document.createElement('br'));
        } else if (tag !== 'script' && tag !== 'style') {
          copyText(node, to);
        }
      }
    }
  }

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  function clock(seconds, withSeconds) {
    if (!seconds)
      return '—';
    const d = new Date(seconds * 1000);
    const time = two(d.getHours()) + ':' + two(d.getMinutes()) +
                 (withSeconds ? ':' + two(d.getSeconds()) : '');
    const today = new Date(Date.now() + clockOffset);
    if (d.toDateString() === today.toDateString())
      return time;
    return d.toLocaleDateString(undefined, {day: 'numeric', month: 'short'}) + ' ' + time;
  }

  function duration(seconds) {
    seconds = Math.max(0, Math.floor(seconds));
    const h = Math.floor(seconds / 3600);
    const m = Math.floor(seconds / 60) % 60;
    const s = seconds % 60;
    return (h ? h + ':' + two(m) : String(m)) + ':' + two(s);
  }

  function hours(period) {
    const minutes = Math.round(period * 60);
    return minutes < 60 ? minutes + ' min' : (minutes / 60) + ' h';
  }

  function nowSeconds() {
    return (Date.now() + clockOffset) / 1000;
  }

  function nickname(login) {
    const user = users[login];
    return user && user.nickname ? user.nickname : login;
  }

  // --- talking to the pond ---------------------------------------------------

  class Refused extends Error {}
  class Unauthorised extends Error {}

  async function ask(path, init) {
    init = Object.assign({cache: 'no-store', credentials: 'omit', redirect: 'error'}, init);
    init.headers = Object.assign({'X-Admin-Token': token}, init.headers || {});
    const response = await fetch(path, init);
    if (response.status === 403)
      throw new Unauthorised();
    const answer = await response.json();
    if (!answer || answer.result !== true)
      throw new Refused((answer && answer.message) || 'The pond refused.');
    return answer;
  }

  function send(path, params) {
    return ask(path, {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded;charset=UTF-8'},
      body: new URLSearchParams(params),
    });
  }

  // Runs an operator's action (`what` names it in a refusal); the desk catches up at once.
  async function act(what, path, params, button) {
    if (button)
      button.disabled = true;
    try {
      const answer = await send(path, params);
      hideNotice();
      return answer;
    } catch (e) {
      if (e instanceof Unauthorised)
        signOut('The pond no longer accepts this token. Enter it again.');
      else if (e instanceof Refused)
        showNotice(what + ': ' + e.message);
      else
        showNotice(what + ': the pond does not answer.');
      return null;
    } finally {
      if (button)
        button.disabled = false;
      pollSoon();
    }
  }

  function schedulePoll(ms) {
    clearTimeout(pollTimer);
    pollTimer = setTimeout(poll, ms);
  }

  function pollSoon() {
    if (polling)
      pollAgain = true;
    else
      schedulePoll(0);
  }

  async function poll() {
    if (!token || polling)
      return;
    polling = true;
    pollAgain = false;
    const asked = token;
    let answer = null;
    let failure = null;
    try {
      answer = await ask('/admin/desk?since=' + seq);
    } catch (e) {
      failure = e;
    }
    polling = false;
    // Signed out meanwhile: the answer belongs to nobody now.
    if (token !== asked)
      return;
    let wait = POLL_MS;
    if (failure instanceof Unauthorised) {
      signOut('The pond no longer accepts this token. Enter it again.');
      return;
    } else if (failure) {
      setOffline(true);
      wait = RETRY_MS;
    } else if (journal && answer.journal !== journal) {
      // The pond was reset or started again: what the page holds is gone there.
      forget();
      wait = 0;
    } else {
      setOffline(false);
      try {
        apply(answer);
      } catch (e) {
        // The desk stays live; what it could not show is named.
        showNotice('The desk could not show all of the pond\'s answer: ' + e.message);
      }
    }
    schedulePoll(pollAgain ? 0 : wait);
  }

  // --- the pond's answer -----------------------------------------------------

  function apply(answer) {
    last = answer;
    journal = answer.journal;
    clockOffset = answer.current_time * 1000 - Date.now();
    users = answer.users || {};
    prices = new Map((answer.prices || []).map((p) => [String(p.id), p]));
    baits = new Map((answer.baits || []).map((b) => [String(b.id), b]));
    for (const rod of answer.rods || []) {
      if (rod.current)
        talkFor(rod.current.guid, rod.rod_id, rod.current.login);
    }
    for (const event of answer.events || []) {
      if (event.type === 'order')
        addOrder(event);
      else if (event.type === 'chat')
        addChatLine(event);
      else if (event.type === 'line')
        addTalkLine(event, seq > 0);
    }
    seq = answer.seq;
    showService();
    showRods();
    showTalks();
  }

  function forget() {
    journal = '';
    seq = 0;
    last = null;
    ordersShown = 0;
    confirmEnd = 0;
    selectedTalk = '';
    talks.clear();
    rodRows.clear();
    $('orders').replaceChildren();
    $('orders-count').textContent = '';
    $('orders-empty').hidden = false;
    $('chat-lines').replaceChildren();
    $('chat-empty').hidden = false;
    $('talk-lines').replaceChildren();
    $('talks').replaceChildren();
    $('rods').tBodies[0].replaceChildren();
  }

  // --- service hours ---------------------------------------------------------

  function showService() {
    const state = $('service-state');
    let text = 'Service open';
    let mood = 'ok';
    if (last.broken) {
      text = 'Outage: nothing can be bought';
      mood = 'bad';
    } else if (last.closed) {
      text = 'Closed, opens ' + clock(last.start_time);
      mood = 'warn';
    }
    state.textContent = text;
    state.className = 'state ' + mood;
    $('service-open').disabled = !last.broken && !last.closed;
    $('service-outage').disabled = !!last.broken;
  }

  // --- rods ------------------------------------------------------------------

  // A row per rod, kept between answers so that a half-filled start form survives.
  function rodRow(id) {
    let row = rodRows.get(id);
    if (row)
      return row;
    row = {tr: el('tr'), cells: {}, mode: '', rend: 0, left: null};
    row.tr.dataset.rod = String(id);
    for (const name of ['rod', 'angler', 'period', 'status', 'actions']) {
      const cell = el('td', name);
      row.tr.appendChild(cell);
      row.cells[name] = cell;
    }
    rodRows.set(id, row);
    $('rods').tBodies[0].appendChild(row.tr);
    return row;
  }

  function showRods() {
    for (const rod of last.rods || []) {
      const row = rodRow(rod.rod_id);
      const cells = row.cells;
      const period = rod.current;
      cells.rod.replaceChildren(el('b', '', rod.rod_id), el('span', 'minor', rod.stream_name));
      if (period) {
        cells.angler.replaceChildren(el('span', 'who', nickname(period.login)));
        if (nickname(period.login) !== period.login)
          cells.angler.appendChild(el('span', 'minor', period.login));
      } else {
        cells.angler.replaceChildren(el('span', 'minor', '—'));
      }
      if (period) {
        row.left = el('span', 'minor left');
        cells.period.replaceChildren(el('span', 'started', clock(period.rstart)), ' – ',
                                     el('span', 'ends', clock(period.rend)), row.left);
      } else {
        row.left = null;
        cells.period.replaceChildren(el('span', 'minor', '—'));
      }
      row.rend = period ? period.rend : 0;
      cells.status.replaceChildren(el('span', period ? 'pill busy' : 'pill free',
                                      period ? 'Fishing' : 'Free'));
      if (rod.next) {
        cells.status.appendChild(el('span', 'minor', 'then ' + nickname(rod.next.login) +
                                    ' from ' + clock(rod.next.rstart)));
      }
      row.tr.classList.toggle('fishing', !!period);
      const mode = !period ? 'free' : confirmEnd === rod.rod_id ? 'confirm' : 'busy';
      if (row.mode !== mode) {
        row.mode = mode;
        cells.actions.replaceChildren(...actionsFor(rod, mode));
      }
      if (mode === 'free')
        fillUsers(cells.actions.querySelector('select'));
    }
    tick();
  }

  function actionsFor(rod, mode) {
    const id = String(rod.rod_id);
    if (mode === 'busy') {
      const end = el('button', 'danger end', 'End period');
      end.type = 'button';
      end.addEventListener('click', () => {
        confirmEnd = rod.rod_id;
        showRods();
      });
      return [end];
    }
    if (mode === 'confirm') {
      const who = nickname(rod.current.login);
      const yes = el('button', 'danger confirm', 'End now');
      yes.type = 'button';
      yes.title = 'Ends the period of ' + who + ' at once';
      yes.addEventListener('click', async () => {
        confirmEnd = 0;
        await act('Rod ' + id + ' not ended', '/admin/period/end', {rod: id}, yes);
      });
      const keep = el('button', 'quiet keep', 'Keep');
      keep.type = 'button';
      keep.addEventListener('click', () => {
        confirmEnd = 0;
        showRods();
      });
      return [el('span', 'ask', 'End it?'), yes, keep];
    }
    const form = el('form', 'start');
    const who = el('select', 'choice');
    who.setAttribute('aria-label', 'Angler for rod ' + id);
    const minutes = el('input', 'minutes');
    minutes.type = 'number';
    minutes.min = '1';
    minutes.max = '10080';
    minutes.value = '30';
    minutes.setAttribute('aria-label', 'Minutes');
    const start = el('button', 'start', 'Start');
    start.type = 'submit';
    form.append(who, minutes, el('span', 'unit', 'min'), start);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const seconds = Math.round(Number(minutes.value) * 60);
      if (!who.value || !(seconds > 0)) {
        showNotice('Choose an angler and the minutes first.');
        return;
      }
      act('Rod ' + id + ' not started', '/admin/period/start',
          {rod: id, login: who.value, seconds: String(seconds)}, start);
    });
    return [form];
  }

  function fillUsers(select) {
    const logins = Object.keys(users).sort((a, b) => a.localeCompare(b));
    const key = JSON.stringify(logins.map((l) => [l, users[l].nickname, users[l].balance]));
    if (select.dataset.key === key)
      return;
    const chosen = select.value;
    const prompt = el('option', '', 'Angler…');
    prompt.value = '';
    prompt.disabled = true;
    select.replaceChildren(prompt);
    for (const login of logins) {
      const user = users[login];
      const name = user.nickname || login;
      const label = (name.toLowerCase() === login.toLowerCase() ? name
                                                                : name + ' (' + login + ')') +
                    ' · ' + user.balance + ' VSC';
      const option = el('option', '', label);
      option.value = login;
      select.appendChild(option);
    }
    select.value = logins.includes(chosen) ? chosen : '';
    select.dataset.key = key;
  }

  function tick() {
    const now = nowSeconds();
    for (const row of rodRows.values()) {
      if (row.left)
        row.left.textContent = duration(row.rend - now) + ' left';
    }
  }

  // --- orders ----------------------------------------------------------------

  function describe(order) {
    const detail = String(order.detail || '');
    switch (order.kind) {
    case 'bait': {
      const bait = baits.get(detail);
      return 'Bait: ' + (bait ? bait.name : '#' + detail);
    }
    case 'deep_change':
      return DEPTHS[detail] || 'Depth: ' + detail;
    case 'attention':
      return CALLS[detail] || 'Call: ' + detail;
    case 'log':
      return 'Message: ' + detail;
    case 'catch':
      return 'Catch: ' + detail;
    case 'start':
    case 'reserve':
    case 'more': {
      const price = prices.get(detail);
      return KINDS[order.kind] + (price ? ' ' + hours(price.period) + ' for ' + price.price + ' VSC'
                                        : '');
    }
    default:
      return KINDS[order.kind] || order.kind + (detail ? ': ' + detail : '');
    }
  }

  function addOrder(order) {
    const item = el('li', 'order kind-' + String(order.kind).replace(/[^a-z_]/g, ''));
    item.dataset.rod = String(order.rod || 0);
    item.append(el('span', 'time', clock(order.time, true)),
                el('span', 'rod', order.rod ? 'Rod ' + order.rod : 'No rod'),
                el('span', 'who', nickname(order.login)),
                el('span', 'what', describe(order)));
    if (order.kind === 'attention' || order.kind === 'log')
      item.classList.add('call');
    if (order.rod) {
      item.title = 'Open the operator chat of rod ' + order.rod;
      item.addEventListener('click', () => openTalkOfRod(order.rod));
    }
    const list = $('orders');
    list.insertBefore(item, list.firstChild);
    while (list.childElementCount > MAX_ORDERS_SHOWN)
      list.lastElementChild.remove();
    ++ordersShown;
    $('orders-count').textContent = String(ordersShown);
    $('orders-empty').hidden = true;
  }

  // --- chats -----------------------------------------------------------------

  function chatLine(time, line) {
    const item = el('li', 'line');
    item.append(el('span', 'time', '[' + clock(time) + '] '), markup(line));
    return item;
  }

  function prepend(list, item) {
    list.insertBefore(item, list.firstChild);
    while (list.childElementCount > MAX_LINES_SHOWN)
      list.lastElementChild.remove();
  }

  function addChatLine(event) {
    prepend($('chat-lines'), chatLine(event.time, event.line));
    $('chat-empty').hidden = true;
  }

  function talkFor(guid, rod, login) {
    let talk = talks.get(guid);
    if (!talk) {
      talk = {guid: guid, rod: rod, login: login, lines: [], unread: 0, opened: Date.now()};
      talks.set(guid, talk);
    }
    if (!talk.rod && rod)
      talk.rod = rod;
    if (!talk.login && login)
      talk.login = login;
    return talk;
  }

  function addTalkLine(event, fresh) {
    const talk = talkFor(event.guid, event.rod, event.login);
    talk.lines.push(event);
    if (talk.lines.length > MAX_LINES_SHOWN)
      talk.lines.shift();
    if (talk.guid === selectedTalk) {
      prepend($('talk-lines'), talkLine(event));
      $('talk-empty').hidden = true;
    } else if (fresh && event.from === 'user') {
      ++talk.unread;
    }
  }

  function talkLine(event) {
    const item = chatLine(event.time, event.line);
    item.classList.add(event.from === 'operator' ? 'from-operator' : 'from-user');
    return item;
  }

  function runningTickets() {
    const running = new Map();
    for (const rod of (last && last.rods) || []) {
      if (rod.current)
        running.set(rod.current.guid, rod.rod_id);
    }
    return running;
  }

  function openTalkOfRod(rod) {
    for (const [guid, id] of runningTickets()) {
      if (id === rod) {
        selectTalk(guid);
        $('reply-text').focus();
        return;
      }
    }
  }

  function selectTalk(guid) {
    selectedTalk = guid;
    const talk = talks.get(guid);
    const list = $('talk-lines');
    list.replaceChildren();
    if (talk) {
      talk.unread = 0;
      for (const event of talk.lines)
        list.insertBefore(talkLine(event), list.firstChild);
    }
    showTalks();
  }

  function showTalks() {
    const running = runningTickets();
    const live = [...talks.values()].filter((t) => running.has(t.guid));
    live.sort((a, b) => a.rod - b.rod);
    const ended = [...talks.values()]
                      .filter((t) => !running.has(t.guid) && t.lines.length > 0)
                      .sort((a, b) => b.lines[b.lines.length - 1].seq -
                                      a.lines[a.lines.length - 1].seq)
                      .slice(0, ENDED_TALKS_SHOWN);
    const shown = live.concat(ended);
    if (!shown.some((t) => t.guid === selectedTalk)) {
      if (shown.length > 0) {
        selectTalk(shown[0].guid);
        return;
      }
      selectedTalk = '';
      $('talk-lines').replaceChildren();
    }
    const tabs = $('talks');
    tabs.replaceChildren();
    for (const talk of shown) {
      const isLive = running.has(talk.guid);
      const tab = el('button', 'tab' + (isLive ? '' : ' ended') +
                                   (talk.guid === selectedTalk ? ' selected' : ''));
      tab.type = 'button';
      tab.dataset.guid = talk.guid;
      tab.append(el('span', 'rod', 'Rod ' + (talk.rod || '?')),
                 el('span', 'who', nickname(talk.login) || 'unknown'));
      if (!isLive)
        tab.appendChild(el('span', 'minor', 'ended'));
      if (talk.unread)
        tab.appendChild(el('span', 'unread', talk.unread));
      tab.setAttribute('aria-pressed', talk.guid === selectedTalk ? 'true' : 'false');
      tab.addEventListener('click', () => selectTalk(talk.guid));
      tabs.appendChild(tab);
    }
    const current = talks.get(selectedTalk);
    const open = !!current && running.has(selectedTalk);
    const input = $('reply-text');
    input.disabled = !open;
    $('reply-send').disabled = !open;
    input.placeholder = open ? 'Reply to ' + nickname(current.login) + ' on rod ' + current.rod
                             : current ? 'This period has ended' : 'No period runs';
    const empty = $('talk-empty');
    empty.hidden = !!current && current.lines.length > 0;
    empty.textContent = !current ? 'When a period begins, its angler\'s messages to the ' +
                                       'operator appear here.'
                                 : 'No messages in this period yet.';
  }

  // --- notices ---------------------------------------------------------------

  function showNotice(text, kind) {
    $('notice-text').textContent = text;
    $('notice').className = 'notice' + (kind ? ' ' + kind : '');
    $('notice').hidden = false;
  }

  function hideNotice() {
    $('notice').hidden = true;
  }

  let offline = false;
  function setOffline(value) {
    if (value === offline)
      return;
    offline = value;
    if (value)
      showNotice('The pond does not answer; the desk keeps trying.', 'offline');
    else if ($('notice').classList.contains('offline'))
      hideNotice();
  }

  // --- signing in and out ----------------------------------------------------

  function showDesk(on) {
    $('signin-view').hidden = on;
    $('desk').hidden = !on;
    $('service').hidden = !on;
    $('signout').hidden = !on;
  }

  function signOut(reason) {
    token = '';
    sessionStorage.removeItem(TOKEN_KEY);
    clearTimeout(pollTimer);
    forget();
    hideNotice();
    showDesk(false);
    $('signin-error').textContent = reason || '';
    $('token').value = '';
    $('token').focus();
  }

  async function signIn(event) {
    event.preventDefault();
    const given = $('token').value.trim();
    if (!given)
      return;
    const button = $('signin');
    button.disabled = true;
    $('signin-error').textContent = '';
    token = given;
    try {
      apply(await ask('/admin/desk?since=0'));
      sessionStorage.setItem(TOKEN_KEY, token);
      $('token').value = '';
      showDesk(true);
      schedulePoll(POLL_MS);
    } catch (e) {
      token = '';
      forget();
      $('signin-error').textContent = e instanceof Unauthorised
                                          ? 'The pond did not accept this token.'
                                          : 'The pond does not answer at this address.';
    } finally {
      button.disabled = false;
    }
  }

  // --- wiring ----------------------------------------------------------------

  function wire() {
    $('signin-form').addEventListener('submit', signIn);
    $('signout').addEventListener('click', () => signOut(''));
    $('notice-close').addEventListener('click', hideNotice);
    $('service-open').addEventListener('click', (e) => {
      act('Not opened', '/admin/service', {state: 'open'}, e.target);
    });
    $('service-outage').addEventListener('click', (e) => {
      act('No outage', '/admin/service', {state: 'broken'}, e.target);
    });
    $('service-close').addEventListener('click', (e) => {
      const minutes = Math.round(Number($('close-minutes').value));
      if (!(minutes > 0)) {
        showNotice('Give the minutes the service stays closed.');
        return;
      }
      act('Not closed', '/admin/service', {state: 'closed', opens_in: String(minutes * 60)},
          e.target);
    });
    $('reply-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      const input = $('reply-text');
      const text = input.value.trim();
      if (!text || !selectedTalk)
        return;
      if (await act('Reply not sent', '/admin/operator', {guid: selectedTalk, msg: text},
                    $('reply-send')))
        input.value = '';
    });
    $('chat-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      const input = $('chat-text');
      const text = input.value.trim();
      if (!text)
        return;
      if (await act('Line not sent', '/admin/chat', {msg: text}, $('chat-send')))
        input.value = '';
    });
    setInterval(tick, 1000);
  }

  function start() {
    wire();
    if (token) {
      showDesk(true);
      poll();
    } else {
      showDesk(false);
      $('token').focus();
    }
  }

  start();
})();
