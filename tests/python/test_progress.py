"""Progress and cancel through notar2.Engine over the real libnotar2.so: the callable sees
each phase's bytes rise to their total, a true answer cancels with CancelledError and nothing
produced, and an exception raised by the callable (KeyboardInterrupt too) cancels the
request and reaches the caller once the engine has returned; through the automation objects,
another thread's Prop.Cancel stops a running Sign."""

import ctypes
import os
import signal
import threading

import pytest

import notar2
from helpers import PASSWORD, write

# Large enough for several reports of each phase, small enough for a quick test.
LARGE_SIZE = 24 << 20


@pytest.fixture
def large(scratch):
    pattern = bytes(range(256)) * 4096
    with open(scratch / "large.bin", "wb") as out:
        for _ in range(LARGE_SIZE // len(pattern)):
            out.write(pattern)
    return scratch


class Recorder:
    """A progress callable that keeps every call, and cancels at the `cancel_at`th one."""

    def __init__(self, cancel_at=None, raises=None):
        self.calls = []
        self.cancel_at = cancel_at
        self.raises = raises

    def __call__(self, done, total, phase):
        self.calls.append((done, total, phase))
        if self.cancel_at is not None and len(self.calls) >= self.cancel_at:
            if self.raises is not None:
                raise self.raises
            return True
        return None


def check_reports(calls):
    """Each phase's bytes never go back within one item, and a phase with a known total
    reaches it."""
    assert calls
    for done, total, phase in calls:
        assert isinstance(phase, notar2.Phase), phase
        assert total == 0 or done <= total
    ends = {}
    previous = None
    for done, total, phase in calls:
        if previous is not None and previous[1:] == (total, phase):
            assert done >= previous[0], calls
        ends[(phase, total)] = max(ends.get((phase, total), 0), done)
        previous = (done, total, phase)
    for (phase, total), done in ends.items():
        if total:
            assert done == total, (phase, total, calls)


def test_progress_of_signing_and_verifying(engine, large):
    signing = Recorder()
    result = engine.sign(
        "large.bin",
        sig_type=notar2.SigType.ENVELOPING,
        hmac_password=PASSWORD,
        progress=signing,
    )
    assert result.ok
    check_reports(signing.calls)
    assert notar2.Phase.READING in {phase for _, _, phase in signing.calls}
    # Reported or not, the signature is the one sign() makes.
    assert result.xml == engine.sign(
        "large.bin", sig_type=notar2.SigType.ENVELOPING, hmac_password=PASSWORD
    ).xml

    path = write(large, "signed.xml", result.xml)
    verifying = Recorder()
    assert engine.verify(path, hmac_password=PASSWORD, progress=verifying).ok
    check_reports(verifying.calls)
    assert notar2.Phase.VERIFYING in {phase for _, _, phase in verifying.calls}


def test_a_true_answer_cancels(engine, large):
    before = sorted(p.name for p in large.iterdir())
    cancelling = Recorder(cancel_at=1)
    with pytest.raises(notar2.CancelledError) as raised:
        engine.sign(
            "large.bin",
            sig_type=notar2.SigType.ENVELOPING,
            hmac_password=PASSWORD,
            progress=cancelling,
        )
    assert raised.value.code == -64
    assert raised.value.text == "Cancelled by the caller"
    assert raised.value.status is None
    assert sorted(p.name for p in large.iterdir()) == before

    signed = write(
        large,
        "signed.xml",
        engine.sign("large.bin", sig_type=notar2.SigType.ENVELOPING, hmac_password=PASSWORD).xml,
    )
    with pytest.raises(notar2.CancelledError):
        engine.verify(signed, hmac_password=PASSWORD, progress=Recorder(cancel_at=1))


@pytest.mark.parametrize("raised", [KeyboardInterrupt(), ValueError("from the callable")])
def test_an_exception_from_the_callable_cancels_and_propagates(raised, engine, large):
    recorder = Recorder(cancel_at=1, raises=raised)
    with pytest.raises(type(raised)) as caught:
        engine.sign(
            "large.bin",
            sig_type=notar2.SigType.ENVELOPING,
            hmac_password=PASSWORD,
            progress=recorder,
        )
    assert caught.value is raised
    # Cancelled at once: the callable was not asked again after it raised.
    assert len(recorder.calls) == 1
    # The engine and this package's lock are free for the next request.
    assert engine.sign("large.bin", hmac_password=PASSWORD).ok


def test_ctrl_c_during_a_request_cancels_it(engine, large):
    """A real SIGINT: Python's handler raises KeyboardInterrupt in the callable, the next
    Python code to run, which cancels the request."""
    calls = []

    def interrupted(done, total, phase):
        calls.append(done)
        if len(calls) == 1:
            os.kill(os.getpid(), signal.SIGINT)
            for _ in range(1000):  # the handler runs between these steps
                pass

    # Python's own handler, even when the tests were started with SIGINT ignored.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            engine.sign(
                "large.bin",
                sig_type=notar2.SigType.ENVELOPING,
                hmac_password=PASSWORD,
                progress=interrupted,
            )
    finally:
        signal.signal(signal.SIGINT, previous)
    assert len(calls) == 1


def test_progress_must_be_callable(engine, large):
    with pytest.raises(TypeError):
        engine.sign("large.bin", hmac_password=PASSWORD, progress=1)
    with pytest.raises(TypeError):
        engine.verify("large.bin", progress="no")


def test_cancelled_code_and_record_version():
    error = notar2.errors.error_for(-64)
    assert type(error) is notar2.CancelledError and isinstance(error, notar2.EngineError)
    pointer = ctypes.sizeof(ctypes.c_void_p)
    assert notar2._capi.OPTIONS_V3_SIZE == 6 * pointer
    record = notar2._capi.NOTAR_OPTIONS()
    assert record.cbSize == notar2._capi.OPTIONS_V1_SIZE
    assert [phase.value for phase in notar2.Phase] == list(range(1, 7))


def test_an_automation_request_is_cancelled_from_another_thread(registered_server, scratch):
    from notar2.automation import Dispatch

    # Sparse, and large enough that the request is still running when a Cancel comes.
    with open(scratch / "sparse.bin", "wb") as out:
        out.truncate(300 << 20)
    write(scratch, "notes.txt", "notes to sign\n")
    with Dispatch("Notar2COM.Notar") as notar, notar.CreatePropObject() as prop:
        prop.cFileNames = str(scratch / "sparse.bin")
        prop.sigType = notar2.SigType.ENVELOPING
        prop.hmacPassword = PASSWORD
        answer = {}
        worker = threading.Thread(target=lambda: answer.update(result=notar.Sign(prop)))
        worker.start()
        # A Cancel before the request starts is forgotten: ask until it has ended.
        while worker.is_alive():
            prop.Cancel()
            worker.join(0.01)
        with answer["result"] as result:
            assert (result.error, result.xml, result.status) == (-64, "", "")
        prop.cFileNames = str(scratch / "notes.txt")
        prop.hmacPassword = PASSWORD
        with notar.Sign(prop) as result:
            assert result.error == 1
