// The reference push client for bench_push: pusher-js on Node, subscribed to one
// channel of the benchmark's soketi. Prints "subscribed" once, then for each
// event "got SENT NOW": the sender's stamp and the monotonic clock (ns) when the
// handler ran.
// Arguments: PUSHER_JS_DIR KEY PORT CHANNEL EVENT
const [, , moduleDir, key, port, channel, event] = process.argv;
const Pusher = require(moduleDir);

const pusher = new Pusher(key, {
    cluster: 'local',
    wsHost: '127.0.0.1',
    wsPort: Number(port),
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
});
const subscription = pusher.subscribe(channel);
subscription.bind('pusher:subscription_succeeded', () => console.log('subscribed'));
subscription.bind(event, (data) => {
    const now = process.hrtime.bigint();
    console.log(`got ${data.sent} ${now}`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
