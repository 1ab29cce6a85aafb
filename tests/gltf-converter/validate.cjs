// Runs the Khronos glTF validator over GLB files and prints one JSON object: file name to its report's
// error count and messages (code, severity, pointer). Usage: node validate.cjs <validator folder> <file>...
'use strict';
const fs = require('fs');
const path = require('path');

const [folder, ...files] = process.argv.slice(2);
const validator = require(require.resolve('gltf-validator', { paths: [path.resolve(folder)] }));

(async () => {
    const reports = {};
    for (const file of files) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
            maxIssues: 0,
            writeTimestamp: false,
        });
        reports[path.basename(file)] = {
            numErrors: report.issues.numErrors,
            messages: report.issues.messages.map((m) => ({
                code: m.code,
                severity: m.severity,
                pointer: m.pointer || '',
                message: m.message,
            })),
        };
    }
    process.stdout.write(JSON.stringify(reports));
})().catch((error) => {
    process.stderr.write(String(error && error.stack ? error.stack : error) + '\n');
    process.exit(1);
});
