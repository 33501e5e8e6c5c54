"""Threads sharing one notar2.Engine: requests made at the same time come out exactly as each
comes out alone (HMAC signatures are deterministic)."""

import threading

import notar2
from helpers import PASSWORD, write

THREADS = 4
SIGNINGS = 50


def test_threads_sign_as_each_request_alone(engine, scratch):
    # One request per thread, each different, so a mixed-up answer shows.
    requests = []
    for index in range(THREADS):
        write(scratch, f"file{index}.txt", f"content of thread {index}\n" * (index + 1))
        write(scratch, f"doc{index}.xml", f"<root><a>{index}</a><b>thread</b></root>")
        requests.append(
            [
                ((f"file{index}.txt",), {"sig_type": notar2.SigType.ENVELOPING}),
                ((f"doc{index}.xml",), {"node_paths": "0;X;", "sig_type": 1}),
                ((f"file{index}.txt",), {"uri_ids": f"t{index}"}),
            ]
        )
    expected = [
        [engine.sign(*args, hmac_password=PASSWORD, **options).xml for args, options in calls]
        for calls in requests
    ]

    start = threading.Barrier(THREADS)
    outputs = [[] for _ in range(THREADS)]
    failures = []

    def work(index):
        start.wait()
        calls = requests[index]
        try:
            for round_ in range(SIGNINGS):
                args, options = calls[round_ % len(calls)]
                result = engine.sign(*args, hmac_password=PASSWORD, **options)
                outputs[index].append((round_ % len(calls), result.code, result.xml))
        except notar2.EngineError as error:
            failures.append((index, error))

    workers = [threading.Thread(target=work, args=(index,)) for index in range(THREADS)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()

    assert failures == []
    for index in range(THREADS):
        assert len(outputs[index]) == SIGNINGS
        for which, code, xml in outputs[index]:
            assert code == 1
            assert xml == expected[index][which], f"thread {index}, request {which}"
