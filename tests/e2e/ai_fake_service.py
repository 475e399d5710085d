#!/usr/bin/env python3
"""A stand-in for the rearrangement service on 127.0.0.1, for the end-to-end
test. Writes its port to <port file> once it listens and appends one line per
request to <log file>. Answers by the instruction:
  "hold ..."   waits until <log file>.release exists, then groups as below
  "refuse ..." a refusal with a reason, logged as "refused <reason>"
  otherwise    the first two applications of page 1 into a group "Together",
               the answers numbered "e2e/1", "e2e/2"... in turn, each logged
               as "answer <id>"
Outcome reports are logged as "outcome <path> <outcome>".

  ai_fake_service.py <port file> <log file>
"""
import itertools
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file = sys.argv[1], sys.argv[2]
REFUSAL = "The fake service does not know how to do that."
answers = itertools.count(1)
answers_lock = threading.Lock()


def log(line):
    with open(log_file, "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return json.loads(self.rfile.read(length) or b"{}")

    def answer(self, status, document):
        data = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        request = self.body()
        instruction = request.get("instruction", "")
        log("rearrange " + instruction)
        if instruction.startswith("hold"):
            deadline = time.time() + 120
            while not os.path.exists(log_file + ".release") and time.time() < deadline:
                time.sleep(0.05)
        if instruction.startswith("refuse"):
            log("refused " + REFUSAL)
            self.answer(200, {"id": "e2e-refused", "action": "unknown", "success": False, "confidence": 0.1,
                              "reason": REFUSAL})
            return
        apps = request["grid"]["pages"][0]["apps"][:2]
        with answers_lock:
            number = next(answers)
        log("answer e2e/%d" % number)
        self.answer(200, {"id": "e2e/%d" % number, "action": "create_group", "success": True, "confidence": 0.9,
                          "mutations": {"app_ids": [a["id"] for a in apps], "group_name": "Together",
                                        "target_page": 1}})

    def do_PATCH(self):
        outcome = self.body().get("outcome", "")
        log("outcome " + self.path + " " + outcome)
        self.answer(200, {})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
