// Runs before the page is first painted (a classic script in the head):
// the pad as the player last chose it, so that the layout never jumps, and
// a word in the terminal's place if page.js itself cannot be loaded.
(() => {
  try {
    const choice = localStorage.getItem('yanqing:pad');
    if (choice === 'on' || choice === 'off') document.documentElement.dataset.pad = choice;
  } catch {
    // No storage: the pad follows the screen.
  }
  // A script that fails to load fires its error on the element; the window
  // sees it on the way down.
  window.addEventListener('error', (e) => {
    if (e.target?.id !== 'page-script') return;
    const say = () => {
      const loading = document.getElementById('loading');
      if (loading) loading.textContent = '无法加载 page.js,请刷新页面。/ page.js could not be loaded: reload the page.';
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', say);
    else say();
  }, true);
})();
