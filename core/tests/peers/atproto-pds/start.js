// Starts an AT Protocol PDS on 127.0.0.1 with a PLC directory of its own in memory, so that
// accounts get real did:plc identities without reaching the network.
// Usage: node start.js <installed peer folder> <data folder> <port>
'use strict';
const path = require('path');
const crypto = require('crypto');
const fs = require('fs');

const [peer, data, port] = process.argv.slice(2);

// Both servers listen on 127.0.0.1 only, whatever address they would choose themselves.
const http = require('http');
const listen = http.Server.prototype.listen;
http.Server.prototype.listen = function (...args) {
  if ((typeof args[0] === 'number' || typeof args[0] === 'string') && typeof args[1] !== 'string') {
    args.splice(1, 0, '127.0.0.1');
  }
  return listen.apply(this, args);
};
const modules = path.join(peer, 'node_modules');
const { PlcServer, Database } = require(path.join(modules, '@did-plc/server'));
const pds = require(path.join(modules, '@atproto/pds'));

async function main() {
  const plc = PlcServer.create({ db: Database.mock(), port: 0 });
  const plcServer = await plc.start();
  const plcUrl = 'http://127.0.0.1:' + plcServer.address().port;

  fs.mkdirSync(path.join(data, 'blobs'), { recursive: true });
  Object.assign(process.env, {
    PDS_PORT: port,
    PDS_HOSTNAME: 'localhost',
    PDS_DEV_MODE: 'true',
    PDS_DATA_DIRECTORY: data,
    PDS_BLOBSTORE_DISK_LOCATION: path.join(data, 'blobs'),
    PDS_JWT_SECRET: crypto.randomBytes(16).toString('hex'),
    PDS_ADMIN_PASSWORD: 'admin-pass',
    PDS_PLC_ROTATION_KEY_K256_PRIVATE_KEY_HEX: crypto.randomBytes(32).toString('hex'),
    PDS_DID_PLC_URL: plcUrl,
    PDS_INVITE_REQUIRED: 'false',
    PDS_SERVICE_HANDLE_DOMAINS: '.test',
    PDS_CRAWLERS: '',
    PDS_DISABLE_SSRF_PROTECTION: 'true',
  });
  const env = pds.readEnv();
  const server = await pds.PDS.create(pds.envToCfg(env), pds.envToSecrets(env));
  await server.start();
  const stop = async () => {
    await server.destroy();
    await plc.destroy();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
