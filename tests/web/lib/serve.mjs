// The page and the service at one origin on loopback, until Ctrl-C: what scripts/run.sh --web falls back
// on while the service cannot serve the page itself (the browser tests' stand-in).
import { startService, workDir, cleanup } from './harness.mjs';

const work = workDir('run');
const service = await startService(work);
console.log(`listening on ${service.url}`);
const end = async () => {
  await service.stop();
  cleanup(work);
  process.exit(0);
};
process.on('SIGINT', end);
process.on('SIGTERM', end);
