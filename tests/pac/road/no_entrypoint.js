// Defines a helper but not the function the evaluator calls.
var answer = "DIRECT";
function findProxy(url, host) {
    return answer;
}
