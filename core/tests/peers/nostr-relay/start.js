// Starts a Nostr relay on 127.0.0.1 that keeps its events in SQLite and refuses events whose
// id or signature is wrong.
// Usage: node start.js <installed peer folder> <data folder> <port>
'use strict';
const path = require('path');

const [peer, data, port] = process.argv.slice(2);
const modules = path.join(peer, 'node_modules');
const { NostrRelay, createOutgoingNoticeMessage } = require(path.join(modules, '@nostr-relay/core'));
const { EventRepositorySqlite } = require(path.join(modules, '@nostr-relay/event-repository-sqlite'));
const { Validator } = require(path.join(modules, '@nostr-relay/validator'));
const { WebSocketServer } = require(path.join(modules, 'ws'));

async function main() {
  const repository = new EventRepositorySqlite(path.join(data, 'events.db'));
  await repository.init();
  const relay = new NostrRelay(repository);
  const validator = new Validator();
  const server = new WebSocketServer({ host: '127.0.0.1', port: Number(port) });
  server.on('connection', (socket) => {
    relay.handleConnection(socket);
    socket.on('message', async (raw) => {
      try {
        const message = await validator.validateIncomingMessage(raw);
        await relay.handleMessage(socket, message);
      } catch (error) {
        socket.send(JSON.stringify(createOutgoingNoticeMessage(String(error && error.message))));
      }
    });
    socket.on('close', () => relay.handleDisconnect(socket));
  });
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
